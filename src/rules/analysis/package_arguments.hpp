#pragma once
// How the OS package managers read the words after their install
// subcommand: which options take the next word as their value, which words
// name a package file rather than a package, and which carry a version in
// the manager's own syntax. Each answer is about one word as the shell hands
// it over (quotes removed).
//
// Typical use in a check:
//     if (names_package_file(word) || is_rpm_version_pin(word)) continue;  // pinned
#include <string_view>

namespace kilnar {

// yum and dnf options that take their value in the next word
// (`--enablerepo epel`); `--enablerepo=epel` takes none.
bool rpm_option_takes_value(std::string_view option);

// A package file or a path (`./x.deb`, `/tmp/tool_1.2.3_amd64.deb`,
// `x.rpm`, `x.apk`, a URL of one): the file fixes the version installed.
bool names_package_file(std::string_view word);

// yum and dnf's `name-version[-release]`: the word's last "-" part, or its
// last two, begin with a digit and the version part holds a ".":
// `httpd-2.4.6`, `mod_ssl-2.4.6-97.el7`, `nodejs-18.17.1-1`. Names that end
// in a number without a dot (`gcc-toolset-12`) and names with a number
// inside (`java-11-openjdk`) carry none. A version part that is a variable
// reference (`nginx-$V`, `nginx-${V}-1`) counts, as `name=$V` does for apt.
bool is_rpm_version_pin(std::string_view word);

}  // namespace kilnar
