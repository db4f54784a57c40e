#!/bin/sh
# Instructions each rule's check spends over the corpus and the build
# definitions, counted by Callgrind inside the check function alone, so
# the figures do not move with the machine's load. With BASE, another build
# of the program (the main branch's, say), each rule is counted with both
# and the change is printed: a rule touched by a change should stay within
# 10% of its base.
#
#   bench/rule_costs.sh KILNAR [BASE] RULE...
#
# KILNAR and BASE are Release builds (build/bench/kilnar or build/release/kilnar).
# A figure includes the one-time compile of the rule's patterns, which a
# larger input spreads thinner; callgrind_annotate on the kept output files
# (printed at the end) shows it under CompiledPattern::get.
set -eu

kilnar=$(realpath "$1")
shift
base=
case "${1:-}" in DF*|"") ;; *) base=$(realpath "$1"); shift ;; esac
[ $# -gt 0 ] || { echo "usage: $0 KILNAR [BASE] RULE..." >&2; exit 2; }
corpus=$(realpath "${CORPUS:-tests/data/corpus}")
definitions=$(realpath "${BUILD_DEFINITIONS:-tests/data/build-definitions}")
out=$(mktemp -d)

# Instructions inside check_<rule> over the inputs, for one build.
count() {
    program=$1 rule=$2 name=$3
    lower=$(printf '%s' "$rule" | tr 'A-Z' 'a-z')
    file="$out/$name.$rule.callgrind"
    valgrind --tool=callgrind --callgrind-out-file="$file" --toggle-collect="kilnar::check_${lower}(*" \
        "$program" --only "$rule" --no-fail -f json "$corpus" "$definitions" >/dev/null 2>"$out/$name.$rule.err"
    sed -n 's/^summary: //p' "$file"
}

printf '%-8s %14s %14s %8s\n' rule change base ratio
for rule in "$@"; do
    now=$(count "$kilnar" "$rule" change)
    if [ -n "$base" ]; then
        was=$(count "$base" "$rule" base)
        ratio=$(awk -v a="$now" -v b="$was" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
        printf '%-8s %14s %14s %8s\n' "$rule" "$now" "$was" "$ratio"
    else
        printf '%-8s %14s %14s %8s\n' "$rule" "$now" - -
    fi
done
echo "callgrind files: $out"
