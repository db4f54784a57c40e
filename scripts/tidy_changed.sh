#!/usr/bin/env bash
# `make tidy` over what changed since BASE alone, for the check before a
# change lands: the sources `make tidy` covers that differ from BASE (from
# the commit where the branch left it, to the working tree), and for each
# changed header the source of the same name beside it. Same checks, same
# compile commands (BUILD_DIR, by default the tidy build's); fails when any
# check reports.
# Usage: scripts/tidy_changed.sh BASE [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:?usage: scripts/tidy_changed.sh BASE [BUILD_DIR]}
build=${2:-build/tidy}
fork=$(git merge-base "$base" HEAD) || { echo "tidy: no common commit with $base" >&2; exit 1; }
sources=()
while IFS= read -r -d '' path; do
    case $path in
        src/*.cpp | tools/*.cpp | bench/*.cpp | fuzz/*.cpp) source=$path ;;
        src/*.hpp | tools/*.hpp | bench/*.hpp | fuzz/*.hpp) source=${path%.hpp}.cpp ;;
        *) continue ;;
    esac
    [ -f "$source" ] && sources+=("$source")
done < <(git diff -z --name-only --diff-filter=d "$fork" -- | sort -zu)
if [ ${#sources[@]} -eq 0 ]; then
    echo "tidy: no changed source since $base"
    exit 0
fi
mapfile -t sources < <(printf '%s\n' "${sources[@]}" | sort -u)
exec scripts/run_tidy.sh "$build" "${sources[@]}"
