# SPDX-License-Identifier: MIT
# fish completion for scrivel: its options, and FILEs (fish's default).
complete -c scrivel -s R -l RAW-CONTROL-CHARS -d 'colour sequences reach the terminal (the default)'
complete -c scrivel -s S -l chop-long-lines -d 'cut long lines at the right margin'
complete -c scrivel -s N -l LINE-NUMBERS -d "show each line's number before it"
complete -c scrivel -s F -l quit-if-one-screen -d 'print the input and quit when it fits on one screen'
complete -c scrivel -s X -l no-init -d 'accepted (the alternate screen is used all the same)'
complete -c scrivel -s i -l ignore-case -d 'searches ignore case unless the pattern holds a capital'
complete -c scrivel -s I -l IGNORE-CASE -d 'accepted (searches ignore case as with -i)'
complete -c scrivel -l mouse -d 'accepted (the wheel does not scroll yet)'
complete -c scrivel -l hyperlinks -d 'OSC 8 hyperlinks reach the terminal'
complete -c scrivel -s '?' -l help -d 'print the help'
complete -c scrivel -s V -l version -d 'print the version'
