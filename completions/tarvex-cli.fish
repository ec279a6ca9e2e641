# SPDX-License-Identifier: MIT
# fish completion for tarvex-cli: commands, each command's options and the
# values of options that take a word from a list.

set -l commands list extract test add delete repair sfx comment
complete -c tarvex-cli -f -n "not __fish_seen_subcommand_from $commands" -a list -d 'List the entries'
complete -c tarvex-cli -f -n "not __fish_seen_subcommand_from $commands" -a extract -d 'Extract the entries'
complete -c tarvex-cli -f -n "not __fish_seen_subcommand_from $commands" -a test -d 'Test the entries'
complete -c tarvex-cli -f -n "not __fish_seen_subcommand_from $commands" -a add -d 'Create an archive or add files'
complete -c tarvex-cli -f -n "not __fish_seen_subcommand_from $commands" -a delete -d 'Remove entries'
complete -c tarvex-cli -f -n "not __fish_seen_subcommand_from $commands" -a repair -d 'Write the intact entries to a new archive'
complete -c tarvex-cli -f -n "not __fish_seen_subcommand_from $commands" -a sfx -d 'Make a self-extracting executable'
complete -c tarvex-cli -f -n "not __fish_seen_subcommand_from $commands" -a comment -d 'Set the comments of an existing archive'
complete -c tarvex-cli -n "not __fish_seen_subcommand_from $commands" -l version -d 'Show the version'

# Options of every command.
complete -c tarvex-cli -n "__fish_seen_subcommand_from $commands" -s q -l quiet -d 'Print less'
complete -c tarvex-cli -n "__fish_seen_subcommand_from $commands" -s v -l verbose -d 'Name each file handled'
complete -c tarvex-cli -s h -l help -d 'Show the help'

# Options of the reading commands.
set -l charsets cp437 cp850 cp852 cp866 cp1250 cp1251 cp1252 shift_jis gbk big5 euc-kr koi8-r
complete -c tarvex-cli -n "__fish_seen_subcommand_from list extract test add delete" -l charset -x -a "$charsets" -d 'Code page of names not marked as UTF-8'
complete -c tarvex-cli -n "__fish_seen_subcommand_from list extract test add delete" -l ignore-case -d 'Match without regard to letter case'
complete -c tarvex-cli -n "__fish_seen_subcommand_from list extract test" -l incomplete -x -a 'multi bad notzip' -d 'What an archive without an end record is'

# Passwords.
complete -c tarvex-cli -n "__fish_seen_subcommand_from extract test add repair" -s e -d 'Ask for the password on the terminal'
complete -c tarvex-cli -n "__fish_seen_subcommand_from extract test add repair" -l password -x -d 'Password (visible to other users)'
complete -c tarvex-cli -n "__fish_seen_subcommand_from extract test add repair" -l password-file -r -F -d 'Read the password from a file'
complete -c tarvex-cli -n "__fish_seen_subcommand_from extract test add repair" -l password-fd -x -d 'Read the password from a descriptor'

complete -c tarvex-cli -n "__fish_seen_subcommand_from extract test add" -l threads -x -d 'Threads to use'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add delete repair sfx comment" -l in-place -d 'Overwrite the archive where it is'

# list
complete -c tarvex-cli -n "__fish_seen_subcommand_from list" -l sort -x -a 'name filename dir date packed size rate none' -d 'Order of the entries'
complete -c tarvex-cli -n "__fish_seen_subcommand_from list" -s 1 -d 'Names alone, one a line'
complete -c tarvex-cli -n "__fish_seen_subcommand_from list" -l format -x -a 'tsv json' -d 'One record per entry for scripts'
complete -c tarvex-cli -n "__fish_seen_subcommand_from list extract test" -l exclude -x -d 'Leave matching entries out'

# extract
complete -c tarvex-cli -n "__fish_seen_subcommand_from extract" -s d -x -a '(__fish_complete_directories)' -d 'Destination folder'
complete -c tarvex-cli -n "__fish_seen_subcommand_from extract" -l flat -d 'Every file into the destination itself'
complete -c tarvex-cli -n "__fish_seen_subcommand_from extract" -l overwrite -x -a 'prompt always never newer older' -d 'What to do with existing files'
complete -c tarvex-cli -n "__fish_seen_subcommand_from extract" -s K -l keep-special-bits -d 'Restore set-id and sticky bits'
complete -c tarvex-cli -n "__fish_seen_subcommand_from extract" -s p -l stdout -d 'Write the entries to standard output'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -s @ -d 'Read more names from standard input'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -l null -d 'Names on standard input end with NUL'

# add
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -s r -d 'Recurse into folders'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add comment" -l comment -x -d 'Archive comment'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add comment" -l comment-file -r -F -d 'Archive comment from a file'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add comment" -l entry-comment -x -d 'Comment of an entry: NAME=TEXT'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -s l -l level -x -a '0 1 2 3 4 5 6 7 8 9 10 11 12' -d 'Compression level'
for level in 0 1 2 3 4 5 6 7 8 9
    complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -s $level -d "Level $level"
end
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -l best -d 'Level 12: smallest, slowest'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -s j -l junk-paths -d 'Store bare names'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -l paths -d 'Names relative to the current folder'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -l relative -x -a '(__fish_complete_directories)' -d 'Names relative to a folder'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -l symlinks -d 'Store symbolic links as links'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -l update -d 'Replace entries with newer files'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -l replace -d 'Always replace entries'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -l freshen -d 'Add no new names'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -l exclude -r -d 'Leave matching files out'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -l store -r -d 'Store matching files uncompressed'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -l method -x -a 'store deflate bzip2 lzma xz zstd ppmd' -d 'Compression method'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -l encrypt -x -a 'aes256 aes192 aes128 zipcrypto' -d 'Encryption'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -s D -l no-dir-entries -d 'No entries for folders'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -l dir-entries -d 'Entries for folders'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -l sort-names -d 'Names found in folders in sorted order'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -l move -d 'Delete the files once archived'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -l split -x -d 'Write a split set of parts of this size'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -l first-size -x -d 'Size of the first part'
complete -c tarvex-cli -n "__fish_seen_subcommand_from add" -l save-config -d 'Also write NAME.zfc'

# sfx
complete -c tarvex-cli -n "__fish_seen_subcommand_from sfx" -l caption -x -d 'Window caption'
complete -c tarvex-cli -n "__fish_seen_subcommand_from sfx" -l info-file -r -F -d 'Text to agree to'
complete -c tarvex-cli -n "__fish_seen_subcommand_from sfx" -l info-title -x -d 'Title of the text'
complete -c tarvex-cli -n "__fish_seen_subcommand_from sfx" -l default-path -x -a '(__fish_complete_directories)' -d 'Default destination'
complete -c tarvex-cli -n "__fish_seen_subcommand_from sfx" -l auto -d 'Extract without asking'
complete -c tarvex-cli -n "__fish_seen_subcommand_from sfx" -l overwrite -x -a 'always never prompt' -d 'What to do with existing files'
complete -c tarvex-cli -n "__fish_seen_subcommand_from sfx" -l run -x -d 'Command to run after extracting'
