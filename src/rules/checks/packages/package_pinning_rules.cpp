// OS package pinning check (DF005): apt, yum, dnf, microdnf and zypper
// installs of packages without a version.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "rules/analysis/apt_installs.hpp"
#include "rules/analysis/byte_range.hpp"
#include "rules/analysis/command_segments.hpp"
#include "rules/analysis/package_arguments.hpp"
#include "rules/analysis/package_words.hpp"
#include "rules/analysis/run_script.hpp"
#include "rules/analysis/shell_words.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf005 = catalogue_row("DF005");

constexpr std::string_view kAptMessage = "apt-get install without pinned package versions";
constexpr std::string_view kAptGribe =
    "Unpinned packages: a bold way to ensure your build is different every single time. 'It worked on my machine' "
    "is a lifestyle choice, not a deployment strategy.";

// apt options whose next word is their value, not a package.
bool is_apt_value_option(std::string_view word) {
    static constexpr std::array<std::string_view, 10> options = {"-a",
                                                                 "-c",
                                                                 "-o",
                                                                 "-q",
                                                                 "-t",
                                                                 "--quiet",
                                                                 "--option",
                                                                 "--config-file",
                                                                 "--target-release",
                                                                 "--host-architecture"};
    return std::find(options.begin(), options.end(), word) != options.end();
}

// True when the words after the first "install" name a package without "="
// (a package file fixes its version by itself).
bool installs_unpinned_apt_package(const AptInstallInvocation& invocation) {
    if (std::find(invocation.words.begin(), invocation.words.end(), "--only-upgrade") != invocation.words.end()) {
        return false;
    }
    bool option_value = false;
    for (std::size_t i = invocation.install_index + 1; i < invocation.words.size(); ++i) {
        const std::string_view word = invocation.words[i];
        if (option_value) {
            option_value = false;
        } else if (is_apt_value_option(word)) {
            option_value = true;
        } else if (!word.starts_with('-') && !contains(word, "=") && !names_package_file(word)) {
            return true;
        }
    }
    return false;
}

// A dnf or yum test run installs nothing: --assumeno answers no, and a test
// transaction flag (`--setopt=tsflags=test`, or as the value of --setopt)
// only checks.
bool is_rpm_simulation(const std::vector<std::string_view>& words) {
    return std::any_of(words.begin(), words.end(), [](std::string_view word) {
        return word == "--assumeno" || word == "tsflags=test" || word == "--setopt=tsflags=test";
    });
}

// zypper options that take their value in the next word.
bool zypper_option_takes_value(std::string_view option) {
    static constexpr std::array<std::string_view, 6> kOptions = {"-r", "--repo", "--from", "-t", "--type", "-R"};
    return std::find(kOptions.begin(), kOptions.end(), option) != kOptions.end();
}

// Whether one package word carries a version in the manager's own syntax:
// a constraint (`curl=8.0`, `curl>=8`), a module stream (`nodejs:18`), a
// group or module (`@group`), a package file, and for yum and dnf their
// `name-version[-release]`.
bool rpm_package_pinned(std::string_view word, bool rpm_versions) {
    return word.find_first_of("=<>@:") != std::string_view::npos || names_package_file(word) ||
           (rpm_versions && is_rpm_version_pin(word));
}

// True when a segment runs `manager ... install|in` with a package that has
// no version in the manager's syntax. Words are read as the shell makes
// them: `"Development Tools"` is one.
bool segment_installs_unpinned(std::string_view segment, std::string_view manager) {
    std::vector<std::string_view> words;
    for (const ByteRange& range : quoted_word_ranges(segment)) {
        words.push_back(trim_quotes(segment.substr(range.start, range.end - range.start)));
    }
    const auto tool = std::find(words.begin(), words.end(), manager);
    if (tool == words.end()) return false;
    const auto install =
        std::find_if(tool + 1, words.end(), [](std::string_view word) { return word == "install" || word == "in"; });
    if (install == words.end()) return false;
    // `dnf group install "Development Tools"` installs groups, not packages.
    if (const std::string_view before = *(install - 1); before == "group" || before == "groups") return false;
    const bool zypper = manager == "zypper";
    if (!zypper && is_rpm_simulation({tool + 1, words.end()})) return false;
    for (auto word = install + 1; word != words.end(); ++word) {
        if (word->starts_with('-')) {
            const bool takes_value = zypper ? zypper_option_takes_value(*word) : rpm_option_takes_value(*word);
            if (!takes_value || word + 1 == words.end()) continue;
            // zypper's `-t pattern` installs patterns, patches or products: no packages.
            if (zypper && (*word == "-t" || *word == "--type") && word[1] != "package") return false;
            ++word;
        } else if (!word->empty() && !rpm_package_pinned(*word, !zypper)) {
            return true;
        }
    }
    return false;
}

// The first command of `text` that installs an unpinned package with
// `manager`, from its first word (a piece may begin on the line that a
// backslash continues).
std::optional<std::string_view> unpinned_install(std::string_view text, std::string_view manager) {
    if (!contains(text, manager)) return std::nullopt;
    for (std::string_view segment : split_at_separator_characters(text)) {
        if (!segment_installs_unpinned(segment, manager)) continue;
        segment.remove_prefix(std::min(segment.size(), segment.find_first_not_of(" \t\r\n")));
        return segment;
    }
    return std::nullopt;
}

Finding manager_finding(std::string_view manager, const std::optional<Span>& body_line, std::uint64_t line) {
    const std::string name(manager);
    return kDf005.finding_at_command(body_line, line, name + " install without pinned package versions",
                                     "Your " + name + " packages are pinned to 'whatever " + name +
                                         " feels like today'. Reproducibility called — it's going to voicemail.");
}

}  // namespace

// DF005: apt, yum, dnf, microdnf and zypper installs of packages without a version.
std::vector<Finding> check_df005(const std::vector<Instruction>& instructions, std::string_view source) {
    // Each manager with the word its name holds.
    static constexpr std::array<std::pair<std::string_view, PackageWord>, 4> managers = {{
        {"yum", PackageWord::kYum},
        {"dnf", PackageWord::kDnf},
        {"microdnf", PackageWord::kDnf},
        {"zypper", PackageWord::kZypper},
    }};
    std::vector<Finding> findings;
    const std::shared_ptr<const PackageWords> words = run_package_words(instructions);
    const std::shared_ptr<const RunAptInstalls> apt_installs = run_apt_install_invocations(instructions);
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const Instruction& run = instructions[i];
        if (run.keyword != "RUN") continue;
        const std::vector<AptInstallInvocation>& apt = (*apt_installs)[i];
        // A here-document body's command is reported on its own line.
        if (const auto unpinned = std::find_if(apt.begin(), apt.end(), installs_unpinned_apt_package);
            unpinned != apt.end()) {
            findings.push_back(
                kDf005.finding_at_command(run_script_line_span(source, run, unpinned->words[unpinned->install_index]),
                                          run.line, kAptMessage, kAptGribe));
        }
        std::optional<RunScriptView> script;
        for (const auto& [manager, word] : managers) {
            if (!words->may_hold(run, word)) continue;
            if (!script) script.emplace(run);
            if (const std::optional<std::string_view> install = unpinned_install(script->text(), manager)) {
                const auto offset = static_cast<std::size_t>(install->data() - script->text().data());
                findings.push_back(manager_finding(manager, run_script_line_span(source, run, offset), run.line));
            }
        }
    }
    return findings;
}

}  // namespace kilnar
