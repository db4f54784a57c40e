#!/usr/bin/env bash
# The static program (`make static`): no dynamic loader, no library, no
# environment needed; it lints as the dynamic build does, byte for byte.
. "$(dirname "$0")/common.sh"

static=$build/kilnar-static
dynamic=$build/kilnar

expect "ldd calls it not dynamic" grep -q 'not a dynamic executable' <<< "$(ldd "$static" 2>&1 || true)"
expect "no program interpreter" test -z "$(readelf -l "$static" | grep -i 'interpreter' || true)"

# From an empty folder with an empty environment.
empty=$scratch/empty
mkdir "$empty"
expect_equal "version with an empty environment" "kilnar $version" "$(cd "$empty" && env -i "$static" --version | head -n 1)"
for binary in static dynamic; do
    (cd "$empty" && run_recorded "$scratch/stdin.$binary" env -i "${!binary}" - < "$fixtures/failing.Dockerfile")
done
expect_equal "standard input, empty environment" "$(cat "$scratch/stdin.dynamic")" "$(cat "$scratch/stdin.static")"
expect "the report fails the run" grep -q '^status 1$' "$scratch/stdin.static"

# A root that holds nothing but the program: no loader, no library, no
# /proc, no /etc. Changing root needs privileges, which CI has.
if [ "$(id -u)" = 0 ]; then
    jail=$scratch/jail
    mkdir "$jail"
    cp "$static" "$jail/kilnar"
    run_recorded "$scratch/jail.out" env -i "$(command -v chroot)" "$jail" /kilnar - < "$fixtures/failing.Dockerfile"
    # The run in the root starts in its "/", and the report names that folder.
    (cd / && run_recorded "$scratch/root.dynamic" env -i "$dynamic" - < "$fixtures/failing.Dockerfile")
    expect_equal "alone in a root" "$(cat "$scratch/root.dynamic")" "$(cat "$scratch/jail.out")"
else
    echo "not root: the run alone in a root is left out"
fi

# The corpus and the end-to-end fixtures, in every report format, with
# ShellCheck when it is installed: the same bytes from both programs.
corpus=${KILNAR_CORPUS:-$source_dir/tests/data/corpus}
targets=("$source_dir/tests/e2e/fixtures")
if [ -d "$corpus" ]; then targets+=("$corpus"); else echo "no corpus at $corpus: the fixtures alone"; fi
for format in terminal json sarif compact; do
    for binary in static dynamic; do
        run_recorded "$scratch/$format.$binary" env NO_COLOR=1 HOME="$empty" "${!binary}" -f $format "${targets[@]}"
    done
    expect_equal "$format report" "$(cat "$scratch/$format.dynamic")" "$(cat "$scratch/$format.static")"
done
expect "the corpus has findings" test "$(grep -c '"ruleId"' "$scratch/sarif.static")" -gt 100

finish
