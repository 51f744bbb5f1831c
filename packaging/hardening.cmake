# SPDX-License-Identifier: MIT
# Hardened by default, as Debian's hardening=+all builds: stack protector,
# fortified libc calls, stack clash protection, control-flow protection where
# the compiler has it, position-independent executables, and on ELF systems
# read-only relocations bound at start. A caller who gives flags of its own
# (CXXFLAGS, LDFLAGS or the CMAKE_*_FLAGS variables, as dpkg-buildflags does)
# gets exactly those instead.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

if("${CMAKE_CXX_FLAGS}${CMAKE_EXE_LINKER_FLAGS}" STREQUAL "")
  set(bac2stk_harden_default ON)
else()
  set(bac2stk_harden_default OFF)
endif()
option(BAC2STK_HARDEN "Hardening flags (on when no flags are given)"
       ${bac2stk_harden_default})

if(BAC2STK_HARDEN)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  check_pie_supported(LANGUAGES CXX)

  add_compile_options(-fstack-protector-strong)
  add_link_options(-fstack-protector-strong)
  # Fortified calls need the optimiser; AddressSanitizer checks the same
  # calls itself and clashes with the fortified versions.
  if(NOT BAC2STK_SANITIZE AND NOT BAC2STK_FUZZ)
    add_compile_options(
      "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>")
  endif()
  # Control-flow protection has a flag of its own on each processor.
  set(flags -fstack-clash-protection)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
    list(APPEND flags -fcf-protection)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    list(APPEND flags -mbranch-protection=standard)
  endif()
  foreach(flag IN LISTS flags)
    string(MAKE_C_IDENTIFIER "bac2stk_has${flag}" has_flag)
    check_cxx_compiler_flag(${flag} ${has_flag})
    if(${has_flag})
      add_compile_options(${flag})
    endif()
  endforeach()

  # By the object format: what ELF's linker takes means nothing to Mach-O's.
  if(WIN32)
    # PE images: address randomisation and no executable data.
    foreach(flag -Wl,--dynamicbase -Wl,--nxcompat)
      string(MAKE_C_IDENTIFIER "bac2stk_has${flag}" has_flag)
      check_linker_flag(CXX ${flag} ${has_flag})
      if(${has_flag})
        add_link_options(${flag})
      endif()
    endforeach()
  elseif(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    add_link_options(-Wl,-z,relro -Wl,-z,now)
  endif()
endif()
