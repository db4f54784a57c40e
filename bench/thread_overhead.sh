#!/bin/sh
# What the threads of a run cost in processor time, with public tools only
# (python3, taskset): kilnar on every core against kilnar pinned to one core
# (where it starts no thread), and, given BASE (another build, the main
# branch's say), that build against this one on every core.
#
#   bench/thread_overhead.sh [CORPUS [KILNAR [BASE]]]
#
# CORPUS (default tests/data/corpus) is copied ten times under a scratch folder
# and every run gets the same list of Dockerfiles, with -f compact. The two
# sides of a comparison run in turn (A, B, A, B, ...), so that a change of
# machine speed falls on both sides of each pair. Figures are medians of
# processor time (user and system, as the kernel accounts the child), of
# context switches, of page faults (each a few to tens of microseconds of
# system time on a virtual machine) and of wall time, and the medians of the
# pairwise ratios.
# The machine's load is printed first: on a busy machine the figures are not
# a quiet one's, and processor time, context switches and page faults are the
# steadier.
set -eu

corpus=$(realpath "${1:-tests/data/corpus}")
kilnar=$(realpath "${2:-build/release/kilnar}")
base=${3:+$(realpath "$3")}
runs=${RUNS:-10}
. "$(dirname "$0")/corpus_copies.sh"
copy_corpus_ten_times "$corpus"
echo "$(wc -l < files.txt) Dockerfiles, load $(cut -d' ' -f1-3 /proc/loadavg)"

# paired.py RUNS LABEL_A COMMAND_A LABEL_B COMMAND_B: a command is its words
# joined by tabs; the file list goes straight into the argument vector.
cat > paired.py <<'PY'
import resource, statistics, subprocess, sys, time
runs = int(sys.argv[1])
files = open("files.txt").read().split("\n")[:-1]
sides = [(sys.argv[2], sys.argv[3].split("\t")), (sys.argv[4], sys.argv[5].split("\t"))]
def measured(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command + ["--no-fail", "-f", "compact"] + files, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    system = after.ru_stime - before.ru_stime
    return {"cpu": after.ru_utime - before.ru_utime + system, "system": system, "wall": wall,
            "voluntary": after.ru_nvcsw - before.ru_nvcsw, "involuntary": after.ru_nivcsw - before.ru_nivcsw,
            "faults": after.ru_minflt - before.ru_minflt}
for _, command in sides: measured(command)  # warm-up
pairs = [[measured(command) for _, command in sides] for _ in range(runs)]
for index, (label, _) in enumerate(sides):
    m = lambda key: statistics.median(pair[index][key] for pair in pairs)
    print(f"{label}: processor {m('cpu'):.3f} s (system {m('system'):.3f} s), wall {m('wall'):.3f} s, "
          f"context switches {m('voluntary'):.0f} voluntary, {m('involuntary'):.0f} involuntary, "
          f"page faults {m('faults'):.0f}")
r = lambda key: statistics.median(pair[1][key] / pair[0][key] for pair in pairs)
print(f"{sides[1][0]} / {sides[0][0]}: processor {r('cpu'):.2f}, wall {r('wall'):.2f} ({runs} pairs)")
PY

tab=$(printf '\t')
echo "== one core (taskset -c 0) against all cores"
python3 paired.py "$runs" "one core" "taskset${tab}-c${tab}0${tab}$kilnar" "all cores" "$kilnar"
if [ -n "$base" ]; then
    echo "== all cores, base against this build"
    python3 paired.py "$runs" "base" "$base" "this build" "$kilnar"
fi
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
