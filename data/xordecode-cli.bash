# SPDX-License-Identifier: MIT
# bash completion for xordecode-cli

# File names into COMPREPLY, one reply per name, spaces and all: bash-completion's
# _filedir where it is loaded (it also handles quotes and ~), else the same
# done plainly, one name a line.
_xordecode_cli_files() {
  if declare -F _filedir >/dev/null; then
    _filedir
    return
  fi
  local IFS=$'\n'
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -f -- "$cur"))
}

_xordecode_cli() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
  fi
  case $prev in
    -o|--output|--guess)
      _xordecode_cli_files
      return ;;
    --top)
      COMPREPLY=()
      return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "-o --output --guess --top -h --help --version" -- "$cur"))
  else
    # The key comes first and cannot be completed; after it, the source file.
    _xordecode_cli_files
  fi
}
complete -F _xordecode_cli xordecode-cli
