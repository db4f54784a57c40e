#!/usr/bin/env bash
# The Debian package (`make deb`): its fields, its files under /usr, a
# Depends that covers every library the program loads, and the program run
# from the unpacked package.
. "$(dirname "$0")/common.sh"

debs=("$build"/packages/kilnar_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single package in $build/packages" >&2; exit 1; }
deb=${debs[0]}

expect_equal "package name" "kilnar" "$(dpkg-deb -f "$deb" Package)"
expect_equal "package version" "$version" "$(dpkg-deb -f "$deb" Version)"
expect_equal "architecture" "$(dpkg --print-architecture)" "$(dpkg-deb -f "$deb" Architecture)"
expect_equal "recommends" "shellcheck" "$(dpkg-deb -f "$deb" Recommends)"
expect_equal "maintainer" "kilnar developers <kilnar-lint@users.noreply.github.com>" "$(dpkg-deb -f "$deb" Maintainer)"
depends=$(dpkg-deb -f "$deb" Depends)

root=$scratch/root
dpkg-deb -x "$deb" "$root"
expect_equal "packaged files" "usr/bin/kilnar
usr/share/bash-completion/completions/kilnar
usr/share/doc/kilnar/copyright
usr/share/fish/vendor_completions.d/kilnar.fish
usr/share/man/man1/kilnar.1.gz
usr/share/zsh/vendor-completions/_kilnar" "$(cd "$root" && find . -type f -printf '%P\n' | sort)"
expect "packaged files belong to root" test -z "$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')"
expect "packaged copyright is the source's" cmp -s "$source_dir/packaging/debian/copyright" "$root/usr/share/doc/kilnar/copyright"
expect "packaged copyright reads in the machine-readable format and covers the test data" \
    /usr/bin/python3 "$source_dir/tests/shipping/check_copyright.py" "$root/usr/share/doc/kilnar/copyright" "$source_dir"
expect "packaged program is stripped" test -z "$(nm "$root/usr/bin/kilnar" 2>/dev/null | head -1)"

# The package that owns a library. dpkg knows it under one of the paths
# that lead to it: the loader's, the link's target, either with or without
# /usr (Debian 12 merges /lib into /usr/lib, its packages list either).
library_owner() {
    local path found
    for path in "$1" "$(readlink -f "$1")"; do
        for path in "$path" "${path#/usr}" "/usr$path"; do
            found=$(dpkg -S "$path" 2>/dev/null) && { echo "${found%%:*}"; return 0; }
        done
    done
    return 1
}

# Every library the program loads is owned by a package that Depends names.
while read -r library; do
    owner=$(library_owner "$library") || true
    [ -n "$owner" ] || { fail "no package owns $library"; continue; }
    expect "Depends names $owner (for $library): $depends" grep -qxF "$owner" <<< "$(sed 's/ ([^)]*)//g; s/, /\n/g' <<< "$depends")"
done < <(ldd "$root/usr/bin/kilnar" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }')
expect "Depends states versions" grep -q 'libc6 (>= ' <<< "$depends"

# Installed, the completions are where the system's shells look by default.
clean_env=(env -i HOME="$scratch" PATH=/usr/bin:/bin TERM=dumb)
expect "bash-completion looks in the package's folder" test \
    "$(pkg-config --variable=completionsdir bash-completion)" = /usr/share/bash-completion/completions
expect "zsh looks in the package's folder" grep -qx /usr/share/zsh/vendor-completions \
    <<< "$("${clean_env[@]}" zsh -f -c 'print -l $fpath')"
expect "fish looks in the package's folder" grep -qx /usr/share/fish/vendor_completions.d \
    <<< "$("${clean_env[@]}" XDG_CONFIG_HOME="$scratch/config" fish -c 'printf "%s\n" $fish_complete_path')"

# The unpacked program lints as the build's does.
expect_equal "unpacked program" "kilnar $version" "$("$root/usr/bin/kilnar" --version | head -n 1)"
run_recorded "$scratch/built" env NO_COLOR=1 "$build/kilnar" - < "$fixtures/failing.Dockerfile"
run_recorded "$scratch/unpacked" env NO_COLOR=1 "$root/usr/bin/kilnar" - < "$fixtures/failing.Dockerfile"
expect_equal "unpacked program's report" "$(cat "$scratch/built")" "$(cat "$scratch/unpacked")"
expect "the report fails the run" grep -q '^status 1$' "$scratch/unpacked"

finish
