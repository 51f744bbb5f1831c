@echo off
rem SPDX-License-Identifier: MIT
rem convert-all BACDIR STKDIR: runs bac2stk for every .BAC file of BACDIR
rem (any letter case), one after another. Lists each ticker that failed with
rem its exit status, and exits 1 when any did, 2 on wrong arguments.
setlocal EnableExtensions DisableDelayedExpansion
if "%~2"=="" goto usage
if not "%~3"=="" goto usage
rem "FOLDER\*" exists for every folder, even an empty one, and for nothing
rem else.
if not exist "%~1\*" goto usage
if not exist "%~2\*" goto usage
rem bac2stk.exe beside this script, as the zip has it, else the one on PATH.
set "exe=%~dp0bac2stk.exe"
if not exist "%exe%" set "exe=bac2stk.exe"
rem No screen for the runs, and their own messages are dropped: run bac2stk
rem alone on a ticker that failed to see its report.
set "TERM=dumb"
set /a converted=0, failed=0
set "bacdir=%~f1"
set "stkdir=%~f2"
rem The pattern is given without a folder and without quotes: some cmd.exe
rem (Wine's) match nothing with quotes there. *.bac also matches the short
rem name of IBM.BACKUP, so the extension is checked again.
pushd "%bacdir%"
if errorlevel 1 goto usage
for %%f in (*.bac) do (
  if /i "%%~xf"==".bac" if not "%%~nf"=="" call :convert "%%~nf"
)
popd
>&2 echo %converted% converted, %failed% failed
if %failed% gtr 0 exit /b 1
exit /b 0

:convert
"%exe%" "%bacdir%" "%stkdir%" %1 >nul 2>&1
set status=%errorlevel%
if %status%==0 (set /a converted+=1) else (
  echo %~1: status %status%
  set /a failed+=1
)
exit /b 0

:usage
>&2 echo usage: convert-all BACDIR STKDIR
exit /b 2
