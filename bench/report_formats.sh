#!/bin/sh
# Wall time of the whole-run reports (JSON, SARIF, GitLab Code Quality, JUnit,
# Checkstyle) against the compact report, with public tools only (python3).
# Each target's part of a whole-run report is rendered on the worker that
# linted it, so the end of the run only joins the parts: each should cost
# about what the compact report costs (at most 1.3 times).
#
#   bench/report_formats.sh [CORPUS [KILNAR [BASE]]]
#
# CORPUS (default tests/data/corpus) is copied ten times under a scratch folder
# and every run gets the same list of Dockerfiles, with --shellcheck off. The
# formats run in turn (compact, json, sarif, ..., compact, ...), so that a
# change of machine speed falls on all of them; the figures are the median
# wall times and the medians of the ratios within each round. The machine's
# load is printed first: on a busy machine the figures are not a quiet one's.
#
# With BASE, another build of the program (the main branch's, say), the
# output of both is also compared byte for byte, with exit status and
# standard error, for every format both know (FORMATS, default all but the
# three CI formats): on the copied corpus with --shellcheck
# off, on CORPUS itself with --shellcheck auto, and on the build definitions
# (BUILD_DEFINITIONS, default tests/data/build-definitions) found by discovery.
set -eu

corpus=$(realpath "${1:-tests/data/corpus}")
kilnar=$(realpath "${2:-build/release/kilnar}")
base=${3:+$(realpath "$3")}
definitions=$(realpath "${BUILD_DEFINITIONS:-tests/data/build-definitions}")
runs=${RUNS:-10}
. "$(dirname "$0")/corpus_copies.sh"
copy_corpus_ten_times "$corpus"
uptime
echo "$(wc -l < files.txt) Dockerfiles, $(du -sh . | cut -f1)"

# The file list goes straight into the argument vector, without a shell.
cat > rounds.py <<'EOF'
import statistics, subprocess, sys, time
runs, kilnar = int(sys.argv[1]), sys.argv[2]
files = open("files.txt").read().split("\n")[:-1]
formats = ["compact", "json", "sarif", "gitlab", "junit", "checkstyle"]
def timed(fmt):
    start = time.perf_counter()
    subprocess.run([kilnar, "--no-fail", "--shellcheck", "off", "-f", fmt] + files,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start
for fmt in formats: timed(fmt)  # warm-up
rounds = [{fmt: timed(fmt) for fmt in formats} for _ in range(runs)]
for fmt in formats:
    line = f"{fmt:8} {statistics.median(r[fmt] for r in rounds):.3f} s"
    if fmt != "compact":
        line += f", {statistics.median(r[fmt] / r['compact'] for r in rounds):.2f} times compact"
    print(line)
print(f"({runs} rounds)")
EOF
echo "== wall time, all cores"
python3 rounds.py "$runs" "$kilnar"

[ -n "$base" ] || exit 0

# Runs one program in directory $3 and keeps what it wrote under the tag $1.
run_one() {
    tag=$1 program=$2 dir=$3
    shift 3
    status=0
    (cd "$dir" && exec "$program" "$@") > "out.$tag" 2> "err.$tag" || status=$?
    echo "$status" > "status.$tag"
}

# Runs both programs with the same arguments in directory $1 and reports any
# difference of standard output, standard error or exit status.
compare() {
    dir=$1
    shift
    run_one base "$base" "$dir" "$@"
    run_one new "$kilnar" "$dir" "$@"
    what="$(basename "$dir"): $(echo "$*" | cut -c 1-60)"
    if cmp -s out.base out.new && cmp -s err.base err.new && cmp -s status.base status.new; then
        echo "same ($(wc -c < out.new) bytes): $what"
    else
        echo "DIFFERENT: $what"
        different=1
    fi
}

echo "== output of $base against $kilnar"
different=0
for format in ${FORMATS:-terminal compact github json sarif}; do
    # The names of the corpus hold no blanks.
    # shellcheck disable=SC2046
    compare "$scratch" --no-fail --shellcheck off -f "$format" $(cat files.txt)
    compare "$corpus" --shellcheck auto -f "$format" .
    compare "$definitions" --shellcheck auto -f "$format" .
done
exit "$different"
