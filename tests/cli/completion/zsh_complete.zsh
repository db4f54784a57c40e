# Usage: zsh -f zsh_complete.zsh SCRIPT LINE
# Starts an interactive zsh on a pseudo-terminal with the completion system,
# loads the completion script, types LINE and a tab, and prints every
# candidate the completion offers, one a line.
zmodload zsh/zpty || exit 3
script=$1
line=$2
setup=$(mktemp) || exit 3
trap 'rm -f $setup' EXIT
cat > $setup <<'SETUP'
PROMPT=
RPROMPT=
autoload -Uz compinit
compinit -u -d $HOME/.zcompdump
source $KILNAR_COMPLETION
bindkey '^I' complete-word
zstyle ':completion:*' list-grouped false
zstyle ':completion:*' insert-tab false
zstyle ':completion:*' list-separator ''
null-line () { echo -E - $'\0' }
compprefuncs=( null-line )
comppostfuncs=( null-line exit )
# Every candidate that reaches the completion list is printed.
compadd () {
    if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then
        builtin compadd "$@"
        return $?
    fi
    typeset -a __hits
    builtin compadd -A __hits "$@"
    local hit
    for hit in $__hits; do echo -E - "<$hit>"; done
    builtin compadd "$@"
}
echo ready
SETUP
export KILNAR_COMPLETION=$script
zpty z zsh -f -i
zpty -w z "source $setup"
integer tries=0
while zpty -r z reply; do
    [[ $reply == ready* ]] && break
    (( ++tries > 50 )) && exit 4
done
zpty -w z "$line"$'\t'
integer seen=0
while zpty -r z reply; do
    if [[ $reply == *$'\0'* ]]; then
        (( seen++ )) && exit 0
        continue
    fi
    (( seen )) && [[ $reply == *'<'*'>'* ]] && print -r -- ${${reply#*<}%>*}
done
exit 5
