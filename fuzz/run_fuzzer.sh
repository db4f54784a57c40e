#!/bin/sh
# Runs one libFuzzer target of build/fuzz over its seeds.
#
#   fuzz/run_fuzzer.sh smoke    NAME SECONDS
#   fuzz/run_fuzzer.sh campaign NAME SECONDS WORKERS
#
# A target NAME is built from fuzz/NAME.cpp. Next to it, all optional:
#   fuzz/NAME.seeds   where its seeds come from, one source a line:
#                     a file or directory relative to the repository root, then
#                     `find` tests that pick files in it, e.g.
#                       tests/data/build-definitions -name *.yaml -o -name *.yml
#                     (a missing directory is passed over; `#` starts a comment)
#   fuzz/seeds/NAME/  seeds kept in the repository (inputs of fixed faults)
#   fuzz/NAME.dict    a libFuzzer dictionary
#
# Smoke runs are reproducible: a fresh corpus, seeds named by their content,
# a fixed -seed, one process; they print one line, or the log when they fail. Campaigns keep their corpus in
# build/fuzz/corpus/NAME between runs and write logs to build/fuzz/logs/NAME.
# Crashes, leaks and timeouts are written to build/fuzz/artifacts/NAME/.
set -eu

mode=$1
name=$2
seconds=$3
workers=${4:-1}

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build/fuzz}
binary=$build/$name
[ -x "$binary" ] || { echo "no fuzz target $binary" >&2; exit 2; }

# Seeds are copied under their SHA-1, so the same inputs load in the same order
# on every machine and a file present twice is tried once.
seeds=$build/seeds/$name
rm -rf "$seeds"
mkdir -p "$seeds"
copy_seeds() {
    while read -r hash file; do cp "$file" "$seeds/$hash"; done
}
if [ -d "$root/fuzz/seeds/$name" ]; then
    find "$root/fuzz/seeds/$name" -type f -exec sha1sum {} + | copy_seeds
fi
if [ -f "$root/fuzz/$name.seeds" ]; then
    set -f  # the find tests hold patterns for find, not for the shell
    grep -v '^[[:space:]]*\(#\|$\)' "$root/fuzz/$name.seeds" | while read -r source tests; do
        [ -e "$root/$source" ] || continue
        if [ -n "$tests" ]; then
            # shellcheck disable=SC2086
            find "$root/$source" -type f \( $tests \) -exec sha1sum {} +
        else
            find "$root/$source" -type f -exec sha1sum {} +
        fi
    done | copy_seeds
    set +f
fi

# A smaller quarantine than the default keeps freed memory in the cache, which
# makes the allocation-heavy targets about twice as fast.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16}"
options="-max_len=65536 -timeout=20 -rss_limit_mb=2560 -print_final_stats=1"
options="$options -artifact_prefix=$build/artifacts/$name/"
[ -f "$root/fuzz/$name.dict" ] && options="$options -dict=$root/fuzz/$name.dict"
mkdir -p "$build/artifacts/$name"

case $mode in
smoke)
    work=$build/work/$name
    log=$build/logs/$name.smoke.log
    rm -rf "$work"
    mkdir -p "$work" "$build/logs"
    # shellcheck disable=SC2086
    if "$binary" $options -seed=1 -max_total_time="$seconds" "$work" "$seeds" < /dev/null > "$log" 2>&1; then
        echo "== $name: ${seconds}s smoke run over $(ls "$seeds" | wc -l) seeds:" \
            "$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)," \
            "$(grep -o 'number_of_executed_units: [0-9]*' "$log" | cut -d' ' -f2) runs"
    else
        echo "== $name: FAILED (whole log in $log)"
        tail -n 80 "$log"
        exit 1
    fi
    ;;
campaign)
    corpus=$build/corpus/$name
    logs=$build/logs/$name
    mkdir -p "$corpus" "$logs"
    cd "$logs"
    echo "== $name: ${seconds}s campaign, $workers workers, corpus $corpus, logs in $logs"
    if [ "$workers" -gt 1 ]; then options="$options -jobs=$workers -workers=$workers"; fi
    # shellcheck disable=SC2086
    exec "$binary" $options -max_total_time="$seconds" "$corpus" "$seeds" < /dev/null
    ;;
*)
    echo "unknown mode $mode (smoke or campaign)" >&2
    exit 2
    ;;
esac
