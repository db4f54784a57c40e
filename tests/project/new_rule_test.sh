#!/usr/bin/env bash
# scripts/new_rule.py on a scratch copy of the sources: a rule added to an
# existing family and one to a new family get their row (last in the
# catalogue), declaration, check stub, test table and help page; the edited
# sources compile and the pages still compile in (and no longer do when the
# new page is missing); an identifier that exists, a malformed one and a
# family outside the checks are refused without a change.
set -uo pipefail
source_dir=${KILNAR_SOURCE_DIR:?the source folder}
cxx=${CXX:-g++}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect() { local what=$1; shift; "$@" > /dev/null 2>&1 || fail "$what"; }

cp -r "$source_dir/src" "$source_dir/scripts" "$source_dir/cmake" "$source_dir/docs" "$source_dir/.clang-format" "$scratch/"
mkdir -p "$scratch/tests"
cp -r "$source_dir/tests/common" "$source_dir/tests/rules" "$scratch/tests/"
cd "$scratch" || exit 1

# Two identifiers after the highest one in use, whatever rules have been added.
last=$(grep -o '{"DF[0-9][0-9][0-9]"' src/rules/catalogue.hpp | tr -dc '0-9\n' | sort -n | tail -n 1)
first_id=$(printf 'DF%03d' $((10#$last + 1)))
second_id=$(printf 'DF%03d' $((10#$last + 2)))
first_check=check_${first_id,,}
second_check=check_${second_id,,}

expect "adds a rule to an existing family" \
    python3 scripts/new_rule.py --no-build "$first_id" 'Avoid "quoted" words in RUN' platform_rules
expect "adds a rule to a new family" \
    python3 scripts/new_rule.py --no-build "$second_id" "Pin example packages" packages/example_rules \
    --severity info --categories supply-chain,reproducibility

rows=$(sed -n '/kRows\[\] = {/,/^};/p' src/rules/catalogue.hpp)
expect "the rows are last, in the order added" \
    grep -Pzo "\{\"$first_id\", \"Avoid \\\\\"quoted\\\\\" words in RUN\", $first_check, Severity::Warning,\s+kCorrectnessReliability\},\s+\{\"$second_id\", \"Pin example packages\", $second_check, Severity::Info,\s+kReproducibilitySupplyChain\},\s+\};" <<< "$rows"
expect "the declaration joins its family's block" \
    grep -Pzo "// checks/platform_rules.cpp:[^\n]*\n(std::vector<Finding> check_df\d+\([^\n]*\n)*std::vector<Finding> $first_check\(" src/rules/checks.hpp
expect "a new family gets a block" grep -q "^// checks/packages/example_rules.cpp: pin example packages.$" src/rules/checks.hpp
expect "the stub has its one-line comment" grep -Pzo "// $first_id: avoid \"quoted\" words in RUN.\nstd::vector<Finding> $first_check\(" src/rules/checks/platform_rules.cpp
expect "the new family file" grep -q "^std::vector<Finding> $second_check(" src/rules/checks/packages/example_rules.cpp
expect "the test table" grep -q "^TEST($first_id, AvoidQuotedWordsInRUN) {" tests/rules/checks/platform_rules_test.cpp
expect "the new family's test" grep -q "^TEST($second_id, PinExamplePackages) {" tests/rules/checks/packages/example_rules_test.cpp
expect "the help page" grep -qx "# $first_id: Avoid \"quoted\" words in RUN" "docs/rules/$first_id.md"

for file in src/rules/checks/platform_rules.cpp src/rules/checks/packages/example_rules.cpp \
    tests/rules/checks/platform_rules_test.cpp tests/rules/checks/packages/example_rules_test.cpp; do
    "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Werror -DPCRE2_CODE_UNIT_WIDTH=8 -Isrc -Itests "$file" \
        > "$scratch/compile.log" 2>&1 || { cat "$scratch/compile.log" >&2; fail "$file does not compile"; }
done
if command -v clang-format > /dev/null; then
    expect "the edited sources are formatted" clang-format --dry-run -Werror src/rules/catalogue.hpp \
        src/rules/checks.hpp src/rules/checks/platform_rules.cpp tests/rules/checks/platform_rules_test.cpp
fi
embed=(cmake -DDOCS_DIR="$scratch/docs/rules" -DCATALOGUE="$scratch/src/rules/catalogue.hpp"
    -DOUTPUT="$scratch/help.cpp" -P cmake/embed_rule_help.cmake)
"${embed[@]}" > "$scratch/embed.log" 2>&1 || { cat "$scratch/embed.log" >&2; fail "the help pages do not compile in"; }
expect "the new page is compiled in" grep -q "{\"$second_id\", R\"kilnar_help(# $second_id: " "$scratch/help.cpp"
# Without its page the rule stops the build, named.
mv "docs/rules/$second_id.md" "$scratch/page.md"
if "${embed[@]}" > "$scratch/embed.log" 2>&1; then fail "a rule without a page compiled"; fi
expect "the missing page is named" grep -q "no help page for $second_id " "$scratch/embed.log"
mv "$scratch/page.md" "docs/rules/$second_id.md"

before=$(cat src/rules/catalogue.hpp src/rules/checks.hpp | sha1sum)
for arguments in "$first_id|Again|platform_rules" "DF12|Short|platform_rules" "DF099|Bad family|../outside"; do
    IFS='|' read -r id title family <<< "$arguments"
    if python3 scripts/new_rule.py --no-build "$id" "$title" "$family" > /dev/null 2>&1; then
        fail "new_rule.py $id '$title' $family was accepted"
    fi
done
[ "$(cat src/rules/catalogue.hpp src/rules/checks.hpp | sha1sum)" = "$before" ] || fail "a refused rule changed the sources"

[ "$failures" -eq 0 ] || exit 1
echo "new_rule.py: all expectations met"
