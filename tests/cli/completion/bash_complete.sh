# Usage: bash --norc --noprofile bash_complete.sh SCRIPT WORD...
# Loads the completion script, asks bash which function completes kilnar,
# calls it for the words (the last one is the word being completed) and
# prints the candidates, one a line.
source "$1" || exit 3
shift
spec=$(complete -p kilnar) || exit 4
fn=${spec##*-F }
fn=${fn%% *}
COMP_WORDS=("$@")
COMP_CWORD=$(( $# - 1 ))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
"$fn" kilnar "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" || exit 5
printf '%s\n' "${COMPREPLY[@]}"
