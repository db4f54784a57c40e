#!/bin/sh
# Whole-process comparison of kilnar with the npm linter dockerfilelint, with
# public tools only (hyperfine, /usr/bin/time, taskset).
#
#   bench/peer_comparison.sh [CORPUS [KILNAR [DOCKERFILELINT]]]
#
# CORPUS (default ../shared/corpus) is copied ten times under a scratch folder
# and both programs get the same list of Dockerfiles. Figures: wall time on all
# cores, wall time with both pinned to one core, peak memory of kilnar on the
# copied corpus and on a 1 MB file of a million empty continuation lines, and
# the cost of one corpus file against the same file ten times longer.
# dockerfilelint: `npm install --prefix SCRATCH dockerfilelint`; it exits with a
# failure status when it finds something, which hyperfine is told to accept.
set -eu

corpus=${1:-../shared/corpus}
kilnar=$(realpath "${2:-build/release/kilnar}")
peer=${3:-dockerfilelint}
runs=${RUNS:-10}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for i in 0 1 2 3 4 5 6 7 8 9; do cp -r "$corpus" "$scratch/c$i"; done
cd "$scratch"
find . -type f -name 'Dockerfile*' | sort > files.txt
echo "$(wc -l < files.txt) Dockerfiles, $(du -sh . | cut -f1)"

# The file list is expanded by hyperfine's shell: it is too long for one argument.
k="$kilnar --no-fail -f compact \$(cat files.txt)"
p="$peer -o json \$(cat files.txt)"

echo "== all cores"
hyperfine -i -w 1 -r "$runs" --export-json all.json "$k" "$p" > /dev/null
echo "== one core (taskset -c 0)"
hyperfine -i -w 1 -r "$runs" --export-json one.json "taskset -c 0 $k" "taskset -c 0 $p" > /dev/null
for f in all one; do
    # Median of the pairwise ratios (hyperfine runs the commands in blocks, so
    # this is the ratio of the run-by-run medians when runs are not interleaved).
    python3 - "$f.json" <<'EOF'
import json, statistics, sys
r = json.load(open(sys.argv[1]))["results"]
a, b = r[0]["times"], r[1]["times"]
ratios = sorted(x / y for x, y in zip(a, b))
print(f"{sys.argv[1]}: kilnar {statistics.median(a):.3f} s, peer {statistics.median(b):.3f} s, "
      f"median ratio {statistics.median(ratios):.3f}")
EOF
done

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
