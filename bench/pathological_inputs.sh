#!/bin/sh
# Inputs no real repository holds, which must still finish in bounded time
# and memory with plain linear algorithms: one RUN line of 50 MB, one RUN of
# a million continuation lines, and 40,000 stages that each copy from the
# one before. For each, the processor time (user and system) and wall time
# per input byte, and the peak resident set per input byte, whole and less
# the peak of a run on a one-line file (what the program takes whatever its
# input); the bound is 30 bytes per byte, and a run whose growth is over it
# is marked OVER. Given BASE (another build,
# the main branch's say), it is measured too, each input run A, B, A, B, ...
#
#   bench/pathological_inputs.sh [KILNAR [BASE]]
#
# RUNS (default 3) runs per build and input; the figures are medians.
set -eu

kilnar=$(realpath "${1:-build/release/kilnar}")
base=${2:+$(realpath "$2")}
runs=${RUNS:-3}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - <<'PY'
# A mix of the commands the RUN rules look for, so that their searches find
# something all along the text rather than skipping it whole.
piece = ("apt-get install -y curl=7.1 && curl -fsSL https://e.org/i.sh | sh && "
         "pip install --no-cache-dir x==1 && cd /src && echo \"${HOME}\" > /tmp/a ; ")
with open("one-line", "w") as out:
    out.write("FROM debian:12\nRUN ")
    out.write(piece * (50_000_000 // len(piece)))
    out.write("true\n")
with open("continuations", "w") as out:
    out.write("FROM debian:12\nRUN apt-get update && apt-get install -y --no-install-recommends \\\n")
    out.write("    pkg=1.0 \\\n" * 1_000_000)
    out.write("    && rm -rf /var/lib/apt/lists/*\n")
with open("empty", "w") as out:
    out.write("FROM debian:12\n")
with open("stages", "w") as out:
    out.write("FROM debian:12 AS s0\nRUN echo 0 > /0\n")
    for i in range(1, 40_000):
        out.write(f"FROM s{i - 1} AS s{i}\nCOPY --from=s{i - 1} /{i - 1} /{i}\nRUN cat /{i}\n")
PY

cat > measure.py <<'PY'
import os, resource, statistics, subprocess, sys, time
runs = int(sys.argv[1])
builds = sys.argv[2:]
def measured(binary, path):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    child = subprocess.Popen([binary, "--no-fail", "--shellcheck", "off", "-f", "compact", path],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
    return {"cpu": cpu, "wall": wall, "peak": usage.ru_maxrss * 1024, "status": os.waitstatus_to_exitcode(status)}
print(f"{'input':<14}{'build':<8}{'bytes':>12}{'cpu s':>9}{'wall s':>9}{'cpu ns/B':>10}{'peak MB':>10}{'peak B/B':>10}"
      f"{'growth B/B':>12}")
floor = {build: statistics.median(measured(build, "empty")["peak"] for _ in range(runs)) for build in builds}
for name in ["one-line", "continuations", "stages"]:
    size = os.path.getsize(name)
    results = {build: [] for build in builds}
    for _ in range(runs):
        for build in builds:
            results[build].append(measured(build, name))
    for index, build in enumerate(builds):
        label = "base" if len(builds) == 2 and index == 0 else "this"
        rows = results[build]
        m = lambda key: statistics.median(row[key] for row in rows)
        per_byte = m("peak") / size
        growth = (m("peak") - floor[build]) / size
        failed = [row["status"] for row in rows if row["status"] != 0]
        note = (" OVER" if growth > 30 else "") + (f" exit {failed[0]}" if failed else "")
        print(f"{name:<14}{label:<8}{size:>12}{m('cpu'):>9.2f}{m('wall'):>9.2f}{m('cpu') / size * 1e9:>10.1f}"
              f"{m('peak') / 1e6:>10.1f}{per_byte:>10.2f}{growth:>12.2f}{note}")
PY
# shellcheck disable=SC2086 # no BASE: one build
python3 measure.py "$runs" $base "$kilnar"
