// pip and uv cache check: a Python package install in an image-reaching
// stage that leaves the installer's download cache in the layer.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/analysis/env_assignments.hpp"
#include "rules/analysis/package_cleanup.hpp"
#include "rules/analysis/shell_text.hpp"
#include "rules/analysis/stage_runtime.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/occurrence_index.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf030 = catalogue_row("DF030");

// `uv pip install`, `pip`/`pip3 install` and `python[N[.N]] ... -m pip install`.
const Regex& python_install_expression() {
    static const Regex expression(
        R"((?i)(?:(?P<uv>\buv\b)\s+pip\s+install|(?P<pip>\bpip3?\b)\s+install|)"
        R"((?P<python>\bpython(?:[0-9]+(?:\.[0-9]+)?)?\b)[^;&|\n]*\s+-m\s+pip\s+install))");
    return expression;
}

struct CacheSettings {
    bool pip_no_cache = false;               // PIP_NO_CACHE_DIR set to a true value
    // UV_CACHE_DIR, none when absent; shared, as the settings are copied into
    // the stage's record after every ENV assignment and at every FROM.
    std::shared_ptr<const std::string> uv_cache_dir;
};

// The settings in force, followed through ENV and into stages built FROM a
// named stage. Stage names are compared byte for byte here.
struct PipCacheState {
    CacheSettings settings;
    std::map<std::string, CacheSettings, std::less<>> stage_settings;  // as last recorded per named stage
    // The current stage's entry in `stage_settings`, none for an unnamed stage.
    // Kept so that recording after each ENV assignment does not look up a
    // long stage name again every time.
    CacheSettings* stage_entry = nullptr;

    void start_stage(const std::optional<std::string>& name) {
        stage_entry = name ? &stage_settings[*name] : nullptr;
        record_stage();
    }

    void record_stage() {
        if (stage_entry != nullptr) *stage_entry = settings;
    }
};

std::string_view without_quote_characters(std::string_view text) {
    const std::size_t first = text.find_first_not_of("'\"");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of("'\"") - first + 1);
}

bool is_true_setting(std::string_view value) {
    const std::string lower = ascii_lower(value);
    return lower == "1" || lower == "on" || lower == "yes" || lower == "true";
}

void apply_env(PipCacheState& state, const Instruction& env) {
    for (const EnvAssignment& assignment : env_assignments(env.words)) {
        if (assignment.key == "UV_CACHE_DIR") {
            state.settings.uv_cache_dir =
                std::make_shared<const std::string>(without_quote_characters(assignment.value));
        } else if (assignment.key == "PIP_NO_CACHE_DIR") {
            state.settings.pip_no_cache = is_true_setting(assignment.value);
        }
        state.record_stage();
    }
}

// The alias word: the word after the first word "as" (any ASCII case).
std::optional<std::string> stage_alias_word(const Instruction& from) {
    for (std::size_t i = 0; i < from.words.size(); ++i) {
        if (!ascii_iequals(from.words[i].value, "as")) continue;
        if (i + 1 < from.words.size()) return from.words[i + 1].value;
        return std::nullopt;
    }
    return std::nullopt;
}

void apply_from(PipCacheState& state, const Instruction& from) {
    const std::optional<FromArguments> arguments = parse_from_arguments(from.arguments);
    state.settings = {};
    if (arguments) {
        const auto recorded = state.stage_settings.find(arguments->image);
        if (recorded != state.stage_settings.end()) state.settings = recorded->second;
    }
    state.start_stage(stage_alias_word(from));
}

// The number of the first install of the RUN that nothing keeps from leaving
// its cache behind, and whether it is a uv install.
struct UncoveredInstall {
    std::size_t match = 0;
    bool uv = false;
};

std::optional<UncoveredInstall> first_uncovered_install(const Instruction& run, const PipCacheState& state) {
    const std::string_view text = run.arguments;
    if (!ascii_icontains(text, "pip")) return std::nullopt;  // every form names pip
    const std::vector<PythonInstallMatch> matches = python_install_matches(python_install_expression(), text);
    if (matches.empty()) return std::nullopt;

    const bool pip_cleanup = contains(text, "pip cache purge") || removes_path(text, "/root/.cache/pip") ||
                             removes_path(text, "/root/.cache") || state.settings.pip_no_cache;
    const bool uv_cleanup = contains(text, "uv cache clean");
    const std::vector<std::string> targets = run_mount_flags(run.flags);
    const bool pip_mount = mount_targets_tool_cache(targets, "pip");
    const bool uv_mount = mount_targets_tool_cache(targets, "uv") ||
                          (state.settings.uv_cache_dir && mount_targets_cover(targets, *state.settings.uv_cache_dir));

    SegmentCursor segments(text);
    const OccurrenceIndex no_cache_dir(text, "--no-cache-dir");
    const OccurrenceIndex no_cache(text, "--no-cache");
    for (std::size_t number = 0; number < matches.size(); ++number) {
        // The tail: from the match to the end of its command segment.
        const std::size_t start = matches[number].start;
        const std::optional<ByteRange> segment = segments.segment_at(start);
        if (!segment) continue;
        if (matches[number].uv) {
            if (uv_cleanup || uv_mount || no_cache.occurs_within(start, segment->end)) continue;
            return UncoveredInstall{number, true};
        }
        if (pip_cleanup || pip_mount || no_cache_dir.occurs_within(start, segment->end)) continue;
        return UncoveredInstall{number, false};
    }
    return std::nullopt;
}

}  // namespace

std::vector<Finding> check_df030(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    const std::vector<const Instruction*> reaching_runs =
        image_reaching_runs(instructions, package_cleanup_analysis(instructions));
    std::size_t next_reaching = 0;  // both lists are in file order
    PipCacheState state;
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "ENV") {
            apply_env(state, instruction);
        } else if (instruction.keyword == "FROM") {
            apply_from(state, instruction);
        } else if (next_reaching < reaching_runs.size() && reaching_runs[next_reaching] == &instruction) {
            ++next_reaching;
            const std::optional<UncoveredInstall> install = first_uncovered_install(instruction, state);
            if (!install) continue;
            findings.push_back(kDf030.finding(
                install_match_span(source, instruction, python_install_expression(), install->match),
                install->uv ? "uv pip install without --no-cache wastes space in the image layer"
                            : "pip install without --no-cache-dir wastes space in the image layer",
                "pip install without --no-cache-dir? You're carrying around a pip cache in your production image "
                "like a tourist with a suitcase full of hotel shampoos. You don't need those. Add the "
                "installer-specific no-cache flag."));
        }
    }
    return findings;
}

}  // namespace kilnar
