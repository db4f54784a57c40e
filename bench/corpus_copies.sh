# Sourced by the whole-process benchmarks: copies the folder $1 ten times
# under a new scratch folder (removed when the script exits), moves there and
# lists its Dockerfiles in files.txt, sorted, so every program compared gets
# the same list.
copy_corpus_ten_times() {
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    for i in 0 1 2 3 4 5 6 7 8 9; do cp -r "$1" "$scratch/c$i"; done
    cd "$scratch" || exit
    find . -type f -name 'Dockerfile*' | sort > files.txt
}
