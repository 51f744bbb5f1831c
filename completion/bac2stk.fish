# SPDX-License-Identifier: MIT
# fish completion for bac2stk and BAC2STK: BACDIR and STKDIR complete as
# folders, TICKER from the .BAC files of the BACDIR typed (any letter case,
# without the extension); the options only as the first word. For
# bac2stk-all: its options, --from's list as a file, then BACDIR and STKDIR
# as folders (BACDIR alone after --list).

# True when the word being completed is argument number $argv[1].
function __bac2stk_argument
    set -l words (commandline -opc)
    test (count $words) -eq $argv[1]
end

function __bac2stk_tickers
    set -l words (commandline -opc)
    # A leading ~ as the shell would expand it.
    set -l folder (string replace -r '^~(?=/|$)' -- $HOME $words[2])
    test -n "$folder" -a -d "$folder"; or return
    for file in $folder/*
        test -f $file; or continue
        string replace -rf '(?i)^.*/(.+)\.bac$' '$1' -- $file
    end
end

complete -c bac2stk -f
complete -c bac2stk -n '__bac2stk_argument 1' -s h -l help -d 'show the help and exit'
complete -c bac2stk -n '__bac2stk_argument 1' -l version -d 'show the version and the licence and exit'
complete -c bac2stk -n '__bac2stk_argument 1; or __bac2stk_argument 2' -a '(__fish_complete_directories)'
complete -c bac2stk -n '__bac2stk_argument 3' -a '(__bac2stk_tickers)' -d ticker
complete -c BAC2STK -w bac2stk

# bac2stk-all: how many folders are typed, the options, -j's number and
# --from's file left out, until "--"; one folder after --list.
function __bac2stk_all_folders
    set -l words (commandline -opc)
    set -e words[1]
    set -l folders 0
    set -l wanted 2
    set -l options 1
    set -l skip 0
    for word in $words
        if test $skip -eq 1
            set skip 0
        else if test $options -eq 1 -a "$word" = --
            set options 0
        else if test $options -eq 1; and contains -- $word -j --from
            set skip 1
        else if test $options -eq 1 -a "$word" = --list
            set wanted 1
        else if test $options -eq 1; and string match -qr -- '^-.' $word
        else
            set options 0
            set folders (math $folders + 1)
        end
    end
    test $folders -lt $wanted
end

complete -c bac2stk-all -f
complete -c bac2stk-all -s h -l help -d 'show the help and exit'
complete -c bac2stk-all -l version -d 'show the version and the licence and exit'
complete -c bac2stk-all -s j -x -d 'conversions at once'
complete -c bac2stk-all -s u -d 'convert only where the .STK is missing, not newer than the .BAC by more than the time step (2 s on FAT), or in a shared STKDIR a link or a file of another user'
complete -c bac2stk-all -s q -d 'only the list and the count'
complete -c bac2stk-all -l from -r -F -d 'convert only the tickers a list names'
complete -c bac2stk-all -l list -d 'print the tickers a run would convert, NUL-ended'
complete -c bac2stk-all -n __bac2stk_all_folders -a '(__fish_complete_directories)'
