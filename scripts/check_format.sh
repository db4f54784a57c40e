#!/usr/bin/env bash
# Fails, naming them, when clang-format (with the project's .clang-format)
# would change any C++ file git tracks. `make format` formats them.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=${CLANG_FORMAT:-clang-format}
command -v "$formatter" > /dev/null || { echo "format check: $formatter is not installed" >&2; exit 1; }
# Many files to one formatter process: its start-up costs more than a file.
if ! report=$(git ls-files -z '*.cpp' '*.hpp' |
        xargs -0 -r -n 50 -P "${JOBS:-$(nproc)}" "$formatter" --style=file --dry-run --ferror-limit=1 2>&1); then
    printf '%s\n' "$report" >&2
    echo "format check: $formatter failed" >&2
    exit 1
fi
unformatted=$(printf '%s\n' "$report" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: [a-z]*: .*\[-Wclang-format-violations\]$/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
    echo "format check: these files are not formatted as .clang-format says (run make format):" >&2
    printf '  %s\n' $unformatted >&2
    exit 1
fi
