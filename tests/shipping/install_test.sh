#!/usr/bin/env bash
# `make install` into a staging root: the files land where man and each
# shell look by themselves, the program runs from there, and the completion
# scripts and the manual page are the program's own.
. "$(dirname "$0")/common.sh"

root=$scratch/root
prefix=$root/usr/local
DESTDIR=$root cmake --install "$build" --prefix /usr/local > /dev/null

expect_equal "installed files" "bin/kilnar
share/bash-completion/completions/kilnar
share/doc/kilnar/copyright
share/fish/vendor_completions.d/kilnar.fish
share/man/man1/kilnar.1.gz
share/zsh/site-functions/_kilnar" "$(cd "$prefix" && find . -type f -printf '%P\n' | sort)"
expect_equal "installed program" "kilnar $version
Copyright The kilnar authors.
Licensed under the Apache License, Version 2.0 <https://www.apache.org/licenses/LICENSE-2.0>." \
    "$("$prefix/bin/kilnar" --version)"

for shell in bash zsh fish; do
    case $shell in
        bash) script=share/bash-completion/completions/kilnar ;;
        zsh) script=share/zsh/site-functions/_kilnar ;;
        fish) script=share/fish/vendor_completions.d/kilnar.fish ;;
    esac
    expect "$shell completion is the program's own" cmp -s <("$prefix/bin/kilnar" completion $shell) "$prefix/$script"
done

# The manual page reads without a warning and names the program's version.
page=$(zcat "$prefix/share/man/man1/kilnar.1.gz")
expect_equal "manual page warnings" "" "$(groff -man -ww -z <<< "$page" 2>&1)"
expect "manual page title" grep -q "^\.TH \"KILNAR\" 1 \"\" \"kilnar $version\"" <<< "$page"
expect "manual page names the licence" grep -q "^Licensed under the Apache License, Version 2" <<< "$page"

# Each shell finds its script without being told the file, as it finds
# those under /usr/local: bash-completion and fish in every XDG_DATA_DIRS
# entry (/usr/local/share by default for bash-completion, and in most login
# sessions), zsh in its function path (/usr/local/share/zsh/site-functions
# by default).
home=$scratch/home
mkdir -p "$home"
shell_env=(env -i HOME="$home" PATH="$prefix/bin:/usr/bin:/bin" TERM=dumb XDG_DATA_DIRS="$prefix/share:/usr/share"
           XDG_CONFIG_HOME="$home/config")
expect_equal "bash loads the completion" "complete -F _kilnar kilnar" "$("${shell_env[@]}" bash --norc --noprofile -c \
    '. /usr/share/bash-completion/bash_completion && __load_completion kilnar && complete -p kilnar' 2>&1)"
expect_equal "zsh autoloads the completion" "_kilnar" "$("${shell_env[@]}" zsh -f -c \
    'fpath=("$1" $fpath); autoload -Uz compinit && compinit -u -D && print -r -- $_comps[kilnar]' \
    zsh "$prefix/share/zsh/site-functions" 2>&1)"
expect_equal "fish loads the completion" "--format" "$("${shell_env[@]}" \
    fish -c 'complete -C "kilnar --form" | string replace -r "\t.*" ""' 2>&1)"

finish
