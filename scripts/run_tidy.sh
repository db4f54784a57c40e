#!/usr/bin/env bash
# Runs clang-tidy (with the project's .clang-tidy) over the C++ sources of
# the program, its tools, benchmarks and fuzz targets, JOBS at a time, with
# the compile commands of BUILD_DIR; fails when any check reports. Sources
# the build does not list (the fuzz targets) take the commands of their
# nearest neighbour. Given SOURCEs, it runs over those alone.
# Usage: scripts/run_tidy.sh BUILD_DIR [SOURCE...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/run_tidy.sh BUILD_DIR [SOURCE...]}
shift
tidy=${CLANG_TIDY:-clang-tidy}
command -v "$tidy" > /dev/null || { echo "tidy: $tidy is not installed" >&2; exit 1; }
[ -f "$build/compile_commands.json" ] || { echo "tidy: no $build/compile_commands.json" >&2; exit 1; }
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
if [ $# -gt 0 ]; then
    printf '%s\0' "$@"
else
    git ls-files -z 'src/*.cpp' 'tools/*.cpp' 'bench/*.cpp' 'fuzz/*.cpp'
fi > "$logs/.sources"
# One log per source; a source's log is kept only when clang-tidy failed on it.
xargs -0 -r -n 1 -P "${JOBS:-$(nproc)}" sh -c '
    log="$2/$(printf "%s" "$3" | tr / _).log"
    "$0" -p "$1" --quiet "$3" > "$log" 2>&1 && rm -f "$log"; true' "$tidy" "$build" "$logs" < "$logs/.sources"
failed=$(ls "$logs")
if [ -n "$failed" ]; then
    cat "$logs"/*
    echo "tidy: clang-tidy reported on $(echo "$failed" | wc -l) sources" >&2
    exit 1
fi
echo "tidy: no report on $(tr -cd '\0' < "$logs/.sources" | wc -c) sources"
