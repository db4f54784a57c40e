#!/bin/sh
# What a run costs before and around its lint, with public tools only
# (hyperfine, strace, taskset): the wall time of `kilnar --version` and of a
# run on one corpus file (against /bin/true, the floor of starting a
# process), and the system calls of a one-core run over the corpus copied
# ten times, by kind, with the failed ones (probes for files that are not
# there). Given BASE (another build, the main branch's say), each figure is
# taken for both.
#
#   bench/start_up.sh [CORPUS [KILNAR [BASE]]]
#
# Wall times of a few milliseconds are noise on a busy machine: the load is
# printed first, and the system call counts do not depend on it.
set -eu

corpus=$(realpath "${1:-tests/data/corpus}")
kilnar=$(realpath "${2:-build/release/kilnar}")
base=${3:+$(realpath "$3")}
runs=${RUNS:-200}
. "$(dirname "$0")/corpus_copies.sh"
copy_corpus_ten_times "$corpus"
echo "$(wc -l < files.txt) Dockerfiles, load $(cut -d' ' -f1-3 /proc/loadavg)"
one=$(head -n 1 files.txt)

for build in $base $kilnar; do
    echo "== $build"
    hyperfine -N --warmup 20 --runs "$runs" --style basic /bin/true "$build --version" \
        "$build --no-fail --shellcheck off -f compact $one" 2>&1 | grep -E '^Benchmark|Time \(mean'
    # shellcheck disable=SC2046 # one word per file name
    strace -f -c -o syscalls.txt taskset -c 0 "$build" --no-fail -f compact $(cat files.txt) > /dev/null
    grep -E '^ *[0-9.]+ +[0-9.]+ +[0-9]+ +[0-9]+ +[0-9]* *(newfstatat|openat|read|close|getdents64)$|total' syscalls.txt
done
