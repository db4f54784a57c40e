/*
 * Judges single words after a yum, dnf, apt or apk install subcommand. It checks a fixed table of
 * options that take a value, tests for a path or package-file suffix, and finds an rpm version in
 * the last one or two "-" parts of a word.
 */
#include "rules/analysis/package_arguments.hpp"

#include <algorithm>
#include <array>

#include "support/text.hpp"

namespace kilnar {

namespace {

bool starts_with_digit(std::string_view part) { return !part.empty() && is_ascii_digit(part.front()); }

// `$NAME` or `${...}` at the start: a version that a build argument or the
// environment gives.
bool starts_with_variable(std::string_view part) {
    // `$1` and `$$` do not count: the second byte must be "{", "_" or a letter.
    return part.size() > 1 && part[0] == '$' && (part[1] == '{' || part[1] == '_' || is_ascii_letter(part[1]));
}

}  // namespace

bool rpm_option_takes_value(std::string_view option) {
    static constexpr std::array<std::string_view, 12> kOptions = {
        "-c",           "--color",      "--config",      "--setopt",      "--exclude",     "--destdir",
        "--releasever", "--enablerepo", "--installroot", "--disablerepo", "--downloaddir", "--disableexcludes"};
    // Only exact matches count, so `--enablerepo=epel` is not found.
    return std::find(kOptions.begin(), kOptions.end(), option) != kOptions.end();
}

bool names_package_file(std::string_view word) {
    // Any "/" counts, so a path or URL qualifies whatever it ends with.
    return contains(word, "/") || word.ends_with(".deb") || word.ends_with(".rpm") || word.ends_with(".apk");
}

bool is_rpm_version_pin(std::string_view word) {
    const std::size_t last = word.rfind('-');
    // With no "-", or only a leading one, there is no name to pin.
    if (last == std::string_view::npos || last == 0) return false;
    const std::string_view tail = word.substr(last + 1);
    if (starts_with_variable(tail)) return true;
    if (!starts_with_digit(tail)) return false;
    // `httpd-2.4.6`: the tail `2.4.6` starts with a digit and holds a dot, so true.
    if (contains(tail, ".")) return true;
    // The release after a version: `name-1.2-3`.
    const std::size_t before = word.rfind('-', last - 1);
    if (before == std::string_view::npos || before == 0) return false;
    const std::string_view version = word.substr(before + 1, last - before - 1);
    // `nodejs-18.17.1-1` gives version `18.17.1`, so true; `gcc-toolset-12` gives `toolset`, so
    // false.
    return (starts_with_digit(version) && contains(version, ".")) || starts_with_variable(version);
}

}  // namespace kilnar
