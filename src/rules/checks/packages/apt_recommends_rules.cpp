// apt recommends (DF016) and apk pinning (DF052) checks: find each
// invocation of the tool, skip its global options, and examine what follows
// the subcommand of interest.
#include <algorithm>
#include <array>
#include <span>

#include "rules/analysis/apt_installs.hpp"
#include "rules/analysis/fix_edits.hpp"
#include "rules/analysis/invocation_bodies.hpp"
#include "rules/analysis/package_arguments.hpp"
#include "rules/analysis/package_words.hpp"
#include "rules/analysis/run_script.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf016 = catalogue_row("DF016");
constexpr const Rule& kDf052 = catalogue_row("DF052");

constexpr std::string_view kDf016Message = "apt-get install without --no-install-recommends installs extra packages";
constexpr std::string_view kDf016Gribe =
    "Installing without --no-install-recommends? apt is now installing packages you didn't ask for, like a waiter "
    "who brings you a full bread basket when you said you're gluten-free. `--no-install-recommends` is right there.";

constexpr std::string_view kDf052Message = "apk add without version pinning — use package=version for reproducibility";
constexpr std::string_view kDf052Gribe =
    "apk add with no version? You chose Alpine to be minimal and fast, then immediately added unpinned packages. "
    "Your builds are non-deterministic by design now. Use package=version.";

// Where a finding about the install whose arguments are `arguments` (a view
// into `script`, the RUN's script) stands: its line in a here-document body,
// else the RUN's line.
Finding located_finding(const Rule& rule, std::string_view source, const Instruction& run, std::string_view script,
                        std::string_view arguments, CompactText message, CompactText gribe) {
    const auto offset = static_cast<std::size_t>(arguments.data() - script.data());
    return rule.finding_at_command(run_script_line_span(source, run, offset), run.line, std::move(message),
                                   std::move(gribe));
}

// The flag after the install word of the first apt install of `raw` whose
// command, up to the end of its line or the next separator, lacks it.
std::optional<FixEdit> no_recommends_insertion(const Instruction& run) {
    static const Regex install(R"(\b(?:apt-get|apt)\b[^;&|\n]*?\binstall\b)");
    for (const RegexMatch& match : install.find_all(run.raw)) {
        const std::string_view rest = run.raw.substr(match.end);
        if (contains(rest.substr(0, rest.find_first_of(";&|\n")), "--no-install-recommends")) continue;
        return insertion(run.span.start_offset + match.end, " --no-install-recommends");
    }
    return std::nullopt;
}

std::optional<Finding> install_without_no_recommends(const Instruction& run, std::string_view source) {
    static constexpr std::array<std::string_view, 4> value_options = {"-c", "--config-file", "-o", "--option"};
    static const Regex apt(R"((?i)\b(?:apt-get|apt)\b(?P<body>[^;&|\n]*))");
    const std::string script = run_script_text(run);
    if (!ascii_icontains(script, "apt") || !ascii_icontains(script, "install")) return std::nullopt;
    // A simulation (`apt-get install -s x`) installs nothing, recommended or not.
    // apt takes its options before the subcommand too: the whole body counts.
    std::optional<std::string_view> missing;
    for_each_invocation_body(script, apt, [&](std::string_view body) {
        const auto arguments = subcommand_arguments(body, "install", value_options);
        if (!arguments || contains(body, "--no-install-recommends") || is_apt_simulation(split_white_space(body))) {
            return false;
        }
        missing = arguments;
        return true;
    });
    if (!missing) return std::nullopt;
    Finding finding = located_finding(kDf016, source, run, script, *missing, kDf016Message, kDf016Gribe);
    // Unsafe: the recommended packages the build may rely on stop coming.
    if (std::optional<FixEdit> edit = no_recommends_insertion(run)) {
        finding = std::move(finding).with_fix(unsafe_fix("Add --no-install-recommends", {std::move(*edit)}));
    }
    return finding;
}

// True when the words after `add` name a package without a constraint ("=",
// "~", ">" or "<", as in `curl~8.9` or `'openssl>=3.3'`) and no package file
// (`/tmp/x.apk`).
bool apk_arguments_unpinned(std::string_view text) {
    static constexpr std::array<std::string_view, 8> value_options = {
        "-X", "-t", "--arch", "--root", "--virtual", "--keys-dir", "--repository", "--repositories-file"};
    bool skip_value = false;
    for (const std::string_view word : split_white_space(text)) {
        if (skip_value) {
            skip_value = false;
        } else if (std::find(value_options.begin(), value_options.end(), word) != value_options.end()) {
            skip_value = true;
        } else if (!word.starts_with('-') && word.find_first_of("=~><") == std::string_view::npos &&
                   !names_package_file(word)) {
            return true;
        }
    }
    return false;
}

std::optional<Finding> unpinned_apk_add(const Instruction& run, std::string_view source) {
    const std::string script = run_script_text(run);
    if (!may_contain_ignoring_case(script, "apk") || !ascii_icontains(script, "add")) return std::nullopt;
    const std::vector<std::string_view> arguments = apk_add_arguments(script);
    const auto unpinned = std::find_if(arguments.begin(), arguments.end(), apk_arguments_unpinned);
    if (unpinned == arguments.end()) return std::nullopt;
    return located_finding(kDf052, source, run, script, *unpinned, kDf052Message, kDf052Gribe);
}

}  // namespace

// DF016: an apt-get install without --no-install-recommends.
std::vector<Finding> check_df016(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    const std::shared_ptr<const PackageWords> words = run_package_words(instructions);
    for (const Instruction& run : instructions) {
        if (run.keyword != "RUN" || !words->may_hold_ignoring_case(run, PackageWord::kApt)) continue;
        if (auto finding = install_without_no_recommends(run, source)) findings.push_back(std::move(*finding));
    }
    return findings;
}

// DF052: an apk add naming a package without a version.
std::vector<Finding> check_df052(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    const std::shared_ptr<const PackageWords> words = run_package_words(instructions);
    for (const Instruction& run : instructions) {
        if (run.keyword != "RUN" || !words->may_hold_ignoring_case(run, PackageWord::kApk)) continue;
        if (auto finding = unpinned_apk_add(run, source)) findings.push_back(std::move(*finding));
    }
    return findings;
}

}  // namespace kilnar
