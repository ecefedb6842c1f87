# SPDX-License-Identifier: MIT
# fish completion for scrivel: its options, and FILEs (fish's default).
complete -c scrivel -s R -l RAW-CONTROL-CHARS -d 'colour sequences reach the terminal (the default)'
complete -c scrivel -s S -l chop-long-lines -d 'cut long lines at the right margin instead of wrapping them'
complete -c scrivel -s N -l LINE-NUMBERS -d "show each line's number before it"
complete -c scrivel -s F -l quit-if-one-screen -d 'print the input and quit when it fits on one screen'
complete -c scrivel -s X -l no-init -d 'page on the main screen and leave the last page there'
complete -c scrivel -s i -l ignore-case -d 'searches and & ignore case unless the pattern holds a capital'
complete -c scrivel -s I -l IGNORE-CASE -d 'searches and & ignore case always'
complete -c scrivel -l mouse -d 'the mouse wheel scrolls'
complete -c scrivel -l hyperlinks -d 'OSC 8 hyperlinks reach the terminal'
complete -c scrivel -s '?' -l help -d 'print the help'
complete -c scrivel -s V -l version -d 'print the version'
