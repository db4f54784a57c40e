#!/bin/sh
# Whole-process comparison of kilnar with the npm linter dockerfilelint, with
# public tools only (python3, hyperfine, /usr/bin/time, taskset).
#
#   bench/peer_comparison.sh [CORPUS [KILNAR [DOCKERFILELINT]]]
#
# CORPUS (default tests/data/corpus) is copied ten times under a scratch folder
# and both programs get the same list of Dockerfiles. Figures: wall time on all
# cores, wall time with both pinned to one core, peak memory of kilnar on the
# copied corpus and on a 1 MB file of a million empty continuation lines, and
# the cost of one corpus file against the same file ten times longer.
# dockerfilelint: `npm install --prefix SCRATCH dockerfilelint`; it exits with a
# failure status when it finds something, which is not taken as an error.
set -eu

corpus=${1:-tests/data/corpus}
kilnar=$(realpath "${2:-build/release/kilnar}")
peer=${3:-dockerfilelint}
runs=${RUNS:-10}
. "$(dirname "$0")/corpus_copies.sh"
copy_corpus_ten_times "$corpus"
echo "$(wc -l < files.txt) Dockerfiles, $(du -sh . | cut -f1)"

# The two programs run in turn (kilnar, peer, kilnar, peer, ...), so that a
# change of machine speed during the measurement falls on both sides of each
# pair; the figure is the median of the pairwise ratios. The file list goes
# straight into the argument vector, without a shell.
cat > paired.py <<'EOF'
import os, statistics, subprocess, sys, time
runs, pin, kilnar, peer = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
files = open("files.txt").read().split("\n")[:-1]
prefix = ["taskset", "-c", pin] if pin else []
commands = [prefix + [kilnar, "--no-fail", "-f", "compact"] + files,
            prefix + [peer, "-o", "json"] + files]
def timed(command):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)  # the peer exits 1 on findings
    return time.perf_counter() - start
for command in commands: timed(command)  # warm-up
pairs = [(timed(commands[0]), timed(commands[1])) for _ in range(runs)]
k, p = [a for a, _ in pairs], [b for _, b in pairs]
print(f"{'one core' if pin else 'all cores'}: kilnar {statistics.median(k):.3f} s, peer {statistics.median(p):.3f} s, "
      f"median ratio {statistics.median(a / b for a, b in pairs):.3f} ({runs} pairs)")
EOF
k="$kilnar --no-fail -f compact \$(cat files.txt)"

echo "== all cores"
python3 paired.py "$runs" "" "$kilnar" "$peer"
echo "== one core (taskset -c 0)"
python3 paired.py "$runs" 0 "$kilnar" "$peer"

echo "== peak memory, corpus copied ten times"
/usr/bin/time -v sh -c "exec $k" > /dev/null 2> time.txt || true
grep 'Maximum resident' time.txt

echo "== peak memory, a million empty continuation lines"
{ printf 'RUN echo \\\n'; head -c 1000000 /dev/zero | tr '\0' '\n'; } > Dockerfile.lines
/usr/bin/time -v "$kilnar" --no-fail -f compact Dockerfile.lines > /dev/null 2> time.txt || true
grep 'Maximum resident' time.txt

echo "== a file ten times longer"
# The largest Dockerfile five times over against fifty times over (about
# 100 KB and 1 MB), so that start-up does not hide the growth.
big=$(xargs ls -S < files.txt 2>/dev/null | head -1)
for i in 1 2 3 4 5; do cat "$big"; echo; done > Dockerfile.one
for i in 1 2 3 4 5 6 7 8 9 10; do cat Dockerfile.one; done > Dockerfile.ten
hyperfine -N -w 1 -r "$runs" --export-json size.json \
    "$kilnar --no-fail -f compact Dockerfile.one" "$kilnar --no-fail -f compact Dockerfile.ten" > /dev/null
python3 - size.json <<'EOF'
import json, statistics, sys
r = json.load(open(sys.argv[1]))["results"]
print(f"ten times longer costs {statistics.median(r[1]['times']) / statistics.median(r[0]['times']):.2f} times as much")
EOF
