#pragma once
// The apt install commands of a script (`apt-get ... install ...`,
// `apt ... install ...`, the apt word at a command position), and whether a
// command's words answer apt's prompt by themselves. The words are views
// into the script that was passed in.
//
// Typical use in a check:
//     const std::shared_ptr<const RunAptInstalls> installs = run_apt_install_invocations(instructions);
//     for (const AptInstallInvocation& apt : (*installs)[i]) {
//         if (!has_apt_yes_flag(apt.words)) ...
//     }
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "parser/records.hpp"
#include "rules/analysis/command_invocations.hpp"

namespace kilnar {

// One `apt-get ... install ...` or `apt ... install ...` command.
struct AptInstallInvocation {
    std::vector<std::string_view> words;  // the words after the apt word (views into the script)
    std::size_t install_index = 0;        // position in `words` of the first "install"
};

// The apt words, "apt-get" and "apt", where they stand at a command position
// (see CommandWordPattern): compared exactly, as the shell runs them, or
// caselessly, for a location in an instruction's raw text.
const CommandWordPattern& apt_command_words(NameCase name_case);

// The apt install commands of a script in text order. The script is split at
// every ";", "&" and "|" (quotes are not honoured); in each piece only the
// first word that is exactly "apt-get" or "apt" at a command position counts,
// so `echo apt-get install x` installs nothing, and neither does a simulation
// (`apt-get install -s x`, see is_apt_simulation).
std::vector<AptInstallInvocation> apt_install_invocations(std::string_view script);

// The apt install commands of each RUN's script (`run_script_text`, see
// above), by instruction index; none for other instructions and for a RUN
// without "apt". Kept for the file while a LintScope is open, so the checks
// that need them split each RUN once.
using RunAptInstalls = std::vector<std::vector<AptInstallInvocation>>;
std::shared_ptr<const RunAptInstalls> run_apt_install_invocations(const std::vector<Instruction>& instructions);

// Whether an apt word at a command position of the script (read as above)
// is followed by the word "install": `sudo apt-get install x` is, while
// `apt-get -y install x` and `echo apt install` are not, nor is a simulation
// (`apt-get install -s x`, up to the end of its command).
bool runs_apt_install_subcommand(std::string_view script);

// The invocation of one command segment, if it is an apt install.
std::optional<AptInstallInvocation> apt_install_invocation(std::string_view segment);

// True when the words of an apt command ask only for a simulation, which
// installs nothing: -s, --simulate, --dry-run, --just-print, --recon,
// --no-act, or a short option cluster with an "s" (`-ys`).
bool is_apt_simulation(const std::vector<std::string_view>& words);

// True when some word answers apt's prompt by itself: --yes, --assume-yes, a
// short option cluster with a "y" or with two "q", or a quiet level of 2 or
// more given as -q=N, --quiet=N, or -q/--quiet followed by N (N up to 255).
bool has_apt_yes_flag(const std::vector<std::string_view>& words);

}  // namespace kilnar
