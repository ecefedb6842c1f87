# SPDX-License-Identifier: MIT
# fish completion for tinct: its options as `tinct --help` lists them, their values, themes and
# languages from tinct. The help is read once, when fish first completes tinct.

# The items of --style: the last item of a comma-separated list, after the ones before it.
function __tinct_style_items
    set -l done (string match -r '^.*,' -- (commandline -ct | string replace -r '^--style=' ''))
    printf '%s\n' $done{numbers,grid,header,snip,full,plain}
end

# A languages line is "NAME: PATTERNS"; the patterns become the name's description.
function __tinct_languages
    tinct --list-languages 2>/dev/null | string replace -r ': ' \t
end

# What an option's value completes to, by the option's long name.
function __tinct_values -a option
    switch $option
        case style
            echo '(__tinct_style_items)'
        case wrap
            echo 'character never auto'
        case color decorations
            echo 'auto always never'
        case paging
            echo 'never auto'
        case theme
            echo '(tinct --list-themes 2>/dev/null)'
        case language
            echo '(__tinct_languages)'
    end
end

# "  -l, --language=NAME    text": an option -l or --language that takes a value, described
# by the text. Continuation lines of a description start with blanks only and are skipped.
for line in (tinct --help 2>/dev/null | string match -r '^  -.*')
    set -l entry (string replace -r '^  (.*?)(   .*)?$' '$1' -- $line)
    set -l text (string replace -r '^  .*?   +' '' -- $line)
    set -l arguments -c tinct -d $text
    for name in (string split ', ' -- $entry)
        set -l option (string replace -r '[= ].*' '' -- $name)
        if string match -q -- '--*' $option
            set -a arguments -l (string sub -s 3 -- $option)
        else
            set -a arguments -s (string sub -s 2 -- $option)
        end
    end
    if string match -q -- '*=*' $entry
        set -l long (string match -r -- '--([^=]+)=' $entry)[2]
        set -a arguments -x
        set -l values (__tinct_values $long)
        test -n "$values"; and set -a arguments -a $values
    end
    complete $arguments
end
