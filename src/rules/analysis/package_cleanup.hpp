#pragma once
// Package-cache cleanup analysis: whether what an install leaves behind can
// end up in a built image. Shared by the apt, apk, dnf, yum, zypper, pip and
// yarn cache checks.
//
// Stages are numbered 0, 1, 2 ... by their FROM, as `stage_index_by_instruction`
// numbers them. Two stage sets decide where a leftover cache matters:
//   - image-reaching stages: the last stage, every named stage that nothing
//     refers to, and, transitively, the base stage of a reaching stage and the
//     stage that a reaching stage copies whole (`COPY --from=<stage> / ...`);
//   - the final-stage chain: the last stage, its base stage, that one's base...
// An install outside the reaching set is never reported. On the final-stage
// chain only a cleanup in the installing RUN itself counts; in the other
// reaching stages a cleanup in any later RUN of the same stage counts too.
//
// Typical use in a check (once per file, then per installing RUN):
//     StageOfInstructionLookup due(instructions, my_cache_cleaned);
//     for (std::size_t i = 0; i < instructions.size(); ++i) {
//         ... RUN at i installs, has no cleanup or cache mount of its own ...
//         if (due(i)) findings.push_back(...);
//     }
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parser/records.hpp"
#include "rules/analysis/shell_text.hpp"
#include "support/regex.hpp"

namespace kilnar {

// A set of stage indices of one file.
class StageSet {
public:
    bool contains(std::size_t stage) const { return stage < members_.size() && members_[stage]; }
    // Adds `stage`; false when it was already there.
    bool insert(std::size_t stage);
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }

private:
    std::vector<bool> members_;
    std::size_t count_ = 0;
};

// The image-reaching stages of the file; empty when it has no FROM. Kept for
// the file while a LintScope is open (as is package_cleanup_stages).
StageSet package_cleanup_analysis(const std::vector<Instruction>& instructions);

// The final-stage chain: the last stage and its chain of FROM bases; empty
// when the file has no FROM.
StageSet stage_cleanup_scan(const std::vector<Instruction>& instructions);

// Everything the per-install decision needs, computed once per file.
struct PackageCleanupStages {
    std::vector<std::optional<std::size_t>> stage_of;  // per instruction, as stage_index_by_instruction
    StageSet image_reaching;                           // package_cleanup_analysis
    StageSet final_chain;                              // stage_cleanup_scan
};

// Kept for the file while a LintScope is open and handed out shared, not
// copied: the checks that ask for it have nothing to change in it.
std::shared_ptr<const PackageCleanupStages> package_cleanup_stages(const std::vector<Instruction>& instructions);

// A rule's cleanup test: true when a RUN's `arguments` text removes the cache.
using CleanupTest = std::function<bool(std::string_view run_arguments)>;

// Decides whether an installing RUN is due for a finding. The RUN's own
// cleanup and mounts are the caller's business; this answers only for the
// stage: false before the first FROM or outside the image-reaching stages,
// true on the final-stage chain, and otherwise true unless some later RUN of
// the same stage passes the cleanup test (later RUNs' mounts do not count).
// Each RUN's test runs at most once per lookup object, so a stage with many
// installs costs linear time. The stages are fetched at the first question,
// so a file without an installing RUN never computes them.
class StageOfInstructionLookup {
public:
    // `instructions` must outlive the lookup.
    StageOfInstructionLookup(const std::vector<Instruction>& instructions, CleanupTest cleanup_test);

    // True when the installing instruction at `position` is due for a finding.
    bool operator()(std::size_t position);

private:
    // The position of the last RUN of `stage` that passes the test, if any.
    std::optional<std::size_t> last_cleanup_in_stage(std::size_t stage);

    struct StageCleanup {
        std::size_t first = 0;  // the stage's FROM
        std::size_t end = 0;    // one past its last instruction
        bool scanned = false;
        std::optional<std::size_t> last_cleanup;  // valid once scanned
    };

    const std::vector<Instruction>& instructions_;
    std::shared_ptr<const PackageCleanupStages> stages_;  // fetched at the first question
    CleanupTest cleanup_test_;
    std::vector<StageCleanup> stage_cleanups_;
};

// The targets of an instruction's cache and tmpfs mounts, in flag order.
std::vector<std::string> run_mount_flags(std::span<const InstructionFlag> flags);

// The target of one `--mount` value when it is a cache or tmpfs mount with a
// non-empty target (keys "target", "dst" or "destination"); nothing for bind,
// secret and ssh mounts and for a mount without a type. Keys and types are
// compared exactly; later pieces replace earlier ones.
std::optional<std::string> mount_exempts_cache(std::string_view mount_value);

// True when some target (trailing "/" removed) is `path` or a directory above it.
bool mount_targets_cover(const std::vector<std::string>& targets, std::string_view path);

// The apt cleanup test: the script removes /var/lib/apt/lists (or what lies
// in it), runs `apt-get dist-clean`/`distclean`, or starts bash and names a
// brace-expansion path "/var/lib/{...apt...}".
bool apt_cache_cleaned(std::string_view script);

// The RUN instructions of the `reaching` stages, in file order (none before
// the first FROM).
std::vector<const Instruction*> image_reaching_runs(const std::vector<Instruction>& instructions,
                                                    const StageSet& reaching);

// True when some cache or tmpfs mount target holds a cache directory of
// `tool` (a lower-case name such as "pip", "uv" or "yarn"): the target, its
// trailing "/" removed and ASCII-lower-cased, ends with "/.cache", contains
// "/.cache/<tool>" or ends with "/<tool>".
bool mount_targets_tool_cache(const std::vector<std::string>& targets, std::string_view tool);

// One match of a Python install expression: where it starts, and its
// installer word, the first of the groups "uv", "pip", "pipx", "python" that
// took part (none when none of them did).
struct PythonInstallMatch {
    std::size_t start = 0;
    std::optional<ByteRange> installer;
    bool uv = false;  // the installer is the "uv" group

    friend bool operator==(const PythonInstallMatch&, const PythonInstallMatch&) = default;
};

// Whether a Python install expression also counts `pipx install`. The
// pinning check does: pipx names packages to pin as pip does. The cache check
// does not: it judges an install by pip's and uv's no-cache options, which
// pipx does not take.
enum class PipxInstalls { Excluded, Included };

// The one Python install expression: `uv pip install`, `pip`/`pip3 install`
// and `python[N[.N]] ... -m pip install`, with `pipx install` when asked for,
// in the groups "uv", "pip", "pipx" and "python". Compiled once per choice.
const Regex& python_install_expression(PipxInstalls pipx);

// The matches of a Python install `expression` (one of
// python_install_expression: a "python" branch that runs to "-m pip install"
// on the same line) in `text`, left to right, exactly as the expression finds them.
// A "python" word that cannot reach such an install before the next ";",
// "&", "|" or line feed is hidden from the search first, so a long line of
// them costs linear time instead of a scan to the line's end per word.
std::vector<PythonInstallMatch> python_install_matches(const Regex& expression, std::string_view text);

// The span of the installer word of each match of a Python install
// `expression` in the instruction's `raw` text, in match order: the first of
// the groups "uv", "pip", "pipx", "python" that took part (a group the
// expression lacks takes no part), else the instruction's whole `span`.
std::vector<Span> install_match_spans(std::string_view source, const Instruction& instruction,
                                      const Regex& expression);

// The span of the `n`-th (from 0) of those matches; the instruction's whole
// `span` when there are not that many.
Span install_match_span(std::string_view source, const Instruction& instruction, const Regex& expression,
                        std::size_t n);

// The span of the first of `texts` (in list order, not text order) that occurs
// in the instruction's `raw` text; else the instruction's whole `span`.
Span first_listed_text_span(std::string_view source, const Instruction& instruction,
                            const std::vector<std::string_view>& texts);

}  // namespace kilnar
