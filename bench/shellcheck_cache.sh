#!/bin/sh
# Whole-process cost of the ShellCheck result cache, with public tools only
# (python3, the real shellcheck on PATH).
#
#   bench/shellcheck_cache.sh [FOLDER [KILNAR]]
#
# FOLDER (default tests/data/corpus) is linted in four ways, each run timed as
# a whole process:
#   off       --shellcheck off
#   uncached  --shellcheck auto --no-cache        (every script goes to ShellCheck)
#   cold      --shellcheck auto, an empty cache   (a new folder for every run)
#   warm      --shellcheck auto, the cache the previous run filled
# Goals: warm / off at most 2, cold / uncached at most 1. Each goal's pair of
# commands runs in turn (A, B, A, B, ...), so that a change of machine speed
# during the measurement falls on both sides of each pair; the figures are
# medians of the times and of the pairwise ratios. The machine's load is
# printed first: on a busy machine the figures are not a quiet machine's.
set -eu

folder=$(realpath "${1:-tests/data/corpus}")
kilnar=$(realpath "${2:-build/release/kilnar}")
runs=${RUNS:-10}
command -v shellcheck > /dev/null || { echo "no shellcheck on PATH" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

uptime
echo "$folder: $(find "$folder" -type f | wc -l) files, $(shellcheck --version | sed -n 's/^version: //p' | head -1) ShellCheck"

cat > "$scratch/paired.py" <<'EOF'
import os, shutil, statistics, subprocess, sys, tempfile, time
runs, folder, kilnar, scratch = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
base = [kilnar, "--no-fail", "-f", "compact"]
filled = os.path.join(scratch, "filled")

def command(way):
    if way == "off": return base + ["--shellcheck", "off", "."]
    if way == "uncached": return base + ["--shellcheck", "auto", "--no-cache", "."]
    if way == "warm": return base + ["--shellcheck", "auto", "--cache-dir", filled, "."]
    empty = tempfile.mkdtemp(dir=scratch)  # made before the clock starts
    shutil.rmtree(empty)
    return base + ["--shellcheck", "auto", "--cache-dir", empty, "."]

def timed(way):
    argv = command(way)
    start = time.perf_counter()
    subprocess.run(argv, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start

outputs = {}
for way in ("uncached", "cold", "warm"):  # the reports must not differ
    outputs[way] = subprocess.run(command(way), cwd=folder, capture_output=True).stdout
assert outputs["cold"] == outputs["uncached"] == outputs["warm"], "the reports differ"

for a, b, goal in (("warm", "off", 2.0), ("cold", "uncached", 1.0)):
    timed(a); timed(b)  # warm-up
    pairs = [(timed(a), timed(b)) for _ in range(runs)]
    ratio = statistics.median(x / y for x, y in pairs)
    print(f"{a} {statistics.median(x for x, _ in pairs):.3f} s, {b} {statistics.median(y for _, y in pairs):.3f} s: "
          f"{a}/{b} median ratio {ratio:.2f} (goal at most {goal:.0f}, {runs} pairs)")
EOF
python3 "$scratch/paired.py" "$runs" "$folder" "$kilnar" "$scratch"
echo "cache folder after a run: $(du -sh "$scratch/filled" | cut -f1), $(ls "$scratch/filled/shellcheck" | wc -l) files"
uptime
