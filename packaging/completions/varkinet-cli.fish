# fish completion for varkinet-cli: the commands, each command's options,
# file names for files and folder names for mod folders.

set -l commands list inspect extract replace diff apply help
complete -c varkinet-cli -f
complete -c varkinet-cli -n "not __fish_seen_subcommand_from $commands" -a list -d 'Print the index and name of every motion'
complete -c varkinet-cli -n "not __fish_seen_subcommand_from $commands" -a inspect -d 'Print the layout of the database'
complete -c varkinet-cli -n "not __fish_seen_subcommand_from $commands" -a extract -d 'Write one motion record to a file'
complete -c varkinet-cli -n "not __fish_seen_subcommand_from $commands" -a replace -d 'Write a new database with motions replaced'
complete -c varkinet-cli -n "not __fish_seen_subcommand_from $commands" -a diff -d 'Compare two databases'
complete -c varkinet-cli -n "not __fish_seen_subcommand_from $commands" -a apply -d 'Write a new database with mods applied'
complete -c varkinet-cli -n "not __fish_seen_subcommand_from $commands" -a help -d 'Print the help, or that of a command'
complete -c varkinet-cli -n "not __fish_seen_subcommand_from $commands" -l version -d 'Print the version'
complete -c varkinet-cli -s h -l help -d 'Print the help'

# Databases, outputs and replacements are files; mod folders are folders.
complete -c varkinet-cli -n '__fish_seen_subcommand_from list inspect extract replace diff' -F
complete -c varkinet-cli -n '__fish_seen_subcommand_from list inspect diff apply' -l json -d 'Print JSON'
complete -c varkinet-cli -n '__fish_seen_subcommand_from extract replace' -l index -x -d 'The motion at position N'
complete -c varkinet-cli -n '__fish_seen_subcommand_from extract replace' -l name -x -d 'The motion named NAME'
complete -c varkinet-cli -n '__fish_seen_subcommand_from replace apply' -l output -r -F -d 'Where to write the new database'
complete -c varkinet-cli -n '__fish_seen_subcommand_from replace' -l force -d "Write a file whose own layout gives another length"
complete -c varkinet-cli -n '__fish_seen_subcommand_from apply' -l force -d 'Replace a motion that is neither the base nor the new record'
complete -c varkinet-cli -n '__fish_seen_subcommand_from diff' -l write-mod -x -a '(__fish_complete_directories)' -d 'Write the changes into a mod folder'
complete -c varkinet-cli -n '__fish_seen_subcommand_from diff' -l with-base -d 'Store the base records too, for undoing'
complete -c varkinet-cli -n '__fish_seen_subcommand_from diff' -l title -x -d "The mod's title"
complete -c varkinet-cli -n '__fish_seen_subcommand_from diff' -l author -x -d "The mod's author"
complete -c varkinet-cli -n '__fish_seen_subcommand_from diff' -l mod-version -x -d "The mod's version"
complete -c varkinet-cli -n '__fish_seen_subcommand_from diff' -l description -x -d "The mod's description"
complete -c varkinet-cli -n '__fish_seen_subcommand_from apply' -l later-wins -d "Let a later mod's record stand over an earlier one's"
complete -c varkinet-cli -n '__fish_seen_subcommand_from apply' -l skip-missing -d 'Apply what is there, leaving out missing motions'
complete -c varkinet-cli -n '__fish_seen_subcommand_from apply' -l dry-run -d 'Print what would happen, write nothing'
complete -c varkinet-cli -n '__fish_seen_subcommand_from apply' -l reverse -d 'Undo the mods'
# apply's first word is the database, a file; every one after it a mod folder.
function __varkinet_apply_has_database
    set -l words (commandline -opc)
    set -l after_apply 0
    set -l skip_next 0
    for word in $words
        if test $after_apply = 0
            test "$word" = apply; and set after_apply 1
        else if test $skip_next = 1
            set skip_next 0
        else if test "$word" = --output
            set skip_next 1
        else if not string match -q -- '-*' $word
            return 0
        end
    end
    return 1
end
complete -c varkinet-cli -n '__fish_seen_subcommand_from apply; and not __varkinet_apply_has_database' -a '(__fish_complete_path)' -d ''
complete -c varkinet-cli -n '__fish_seen_subcommand_from apply; and __varkinet_apply_has_database' -a '(__fish_complete_directories)' -d ''
complete -c varkinet-cli -n '__fish_seen_subcommand_from help' -a "$commands"
