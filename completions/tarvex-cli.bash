# SPDX-License-Identifier: MIT
# bash completion for tarvex-cli: commands, each command's options, the
# values of options that take a word from a list, and file names.

_tarvex_cli() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi

  local commands="list extract test add delete repair sfx comment"
  if ((cword == 1)); then
    mapfile -t COMPREPLY < <(compgen -W "$commands --help --version" -- "$cur")
    return
  fi

  local common="-q --quiet -v --verbose -h --help"
  local reading="--charset --ignore-case --incomplete"
  local password="-e --password --password-file --password-fd"
  local options
  case ${words[1]} in
    list) options="$common $reading --sort -1 --format --exclude" ;;
    extract) options="$common $reading $password -d --flat --exclude -p --stdout --overwrite -K --keep-special-bits --threads" ;;
    test) options="$common $reading $password --threads --exclude" ;;
    add) options="$common $password -r -l --level -0 -1 -2 -3 -4 -5 -6 -7 -8 -9 --best -j --junk-paths
      --paths --relative --symlinks --update --replace --freshen --exclude --store --method
      --encrypt -D --no-dir-entries --dir-entries --sort-names --move -@ --null --split --first-size
      --save-config --threads --charset --ignore-case --in-place --comment --comment-file
      --entry-comment" ;;
    delete) options="$common --charset --ignore-case --in-place" ;;
    repair) options="$common $password --in-place" ;;
    comment) options="$common --comment --comment-file --entry-comment --in-place" ;;
    sfx) options="$common --caption --info-file --info-title --default-path --auto --overwrite
      --run --in-place" ;;
    *) return ;;
  esac

  case $prev in
    --sort) mapfile -t COMPREPLY < <(compgen -W "name filename dir date packed size rate none" -- "$cur"); return ;;
    --overwrite)
      if [[ ${words[1]} == sfx ]]; then
        mapfile -t COMPREPLY < <(compgen -W "always never prompt" -- "$cur")
      else
        mapfile -t COMPREPLY < <(compgen -W "prompt always never newer older" -- "$cur")
      fi
      return ;;
    --format) mapfile -t COMPREPLY < <(compgen -W "tsv json" -- "$cur"); return ;;
    --incomplete) mapfile -t COMPREPLY < <(compgen -W "multi bad notzip" -- "$cur"); return ;;
    --method) mapfile -t COMPREPLY < <(compgen -W "store deflate bzip2 lzma xz zstd ppmd" -- "$cur"); return ;;
    --encrypt) mapfile -t COMPREPLY < <(compgen -W "aes256 aes192 aes128 zipcrypto" -- "$cur"); return ;;
    --charset)
      mapfile -t COMPREPLY < <(compgen -W "cp437 cp850 cp852 cp866 cp1250 cp1251 cp1252 shift_jis gbk big5 euc-kr koi8-r" -- "$cur")
      return ;;
    -d | --relative | --default-path) mapfile -t COMPREPLY < <(compgen -d -- "$cur"); return ;;
    -l | --level) mapfile -t COMPREPLY < <(compgen -W "0 1 2 3 4 5 6 7 8 9 10 11 12" -- "$cur"); return ;;
    --password | --password-fd | --threads | --split | --first-size | --caption | --info-title | --run | --comment | --entry-comment)
      return ;;
    --password-file | --info-file | --exclude | --store | --comment-file)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return ;;
  esac

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  compopt -o filenames 2>/dev/null
}

complete -F _tarvex_cli tarvex-cli
