# Shared by the shipping tests (sourced): the build and source folders, a
# scratch folder removed on exit, and checks that count their failures.
set -euo pipefail
build=${KILNAR_BUILD_DIR:?the release build folder}
source_dir=${KILNAR_SOURCE_DIR:?the source folder}
fixtures=$source_dir/tests/shipping/fixtures
version=$(sed -n 's/^project(kilnar VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kilnar-shipping.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# expect_equal WHAT EXPECTED ACTUAL
expect_equal() {
    if [ "$2" != "$3" ]; then
        fail "$1"
        diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | head -40 >&2 || true
    fi
}

# expect WHAT COMMAND...: the command succeeds.
expect() {
    local what=$1
    shift
    "$@" || fail "$what"
}

# run_recorded FILE COMMAND...: the command's status, output and errors in one file.
run_recorded() {
    local file=$1
    shift
    local status=0
    "$@" > "$file.out" 2> "$file.err" || status=$?
    { echo "status $status"; echo "--- stdout"; cat "$file.out"; echo "--- stderr"; cat "$file.err"; } > "$file"
    rm -f "$file.out" "$file.err"
}

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}
