// Build argument and variable declaration checks.
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "rules/analysis/instruction_index.hpp"
#include "rules/analysis/stage_runtime.hpp"
#include "rules/analysis/stage_walk.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf086 = catalogue_row("DF086");
constexpr const Rule& kDf087 = catalogue_row("DF087");
constexpr const Rule& kDf091 = catalogue_row("DF091");

bool is_predefined_build_arg(std::string_view name) {
    static constexpr std::string_view kPredefined[] = {
        "BUILDPLATFORM", "BUILDOS",    "BUILDARCH",   "BUILDVARIANT", "TARGETPLATFORM", "TARGETOS",  "TARGETARCH",
        "TARGETVARIANT", "HTTP_PROXY", "HTTPS_PROXY", "FTP_PROXY",    "NO_PROXY",       "ALL_PROXY",
    };
    return std::find(std::begin(kPredefined), std::end(kPredefined), name) != std::end(kPredefined);
}

// The name an ARG or ENV word declares: its value up to the first '='.
std::string_view declared_name(const ArgumentWord& word) {
    return std::string_view(word.value).substr(0, word.value.find('='));
}

// Names declared by the ARG instructions before the first FROM; every
// NAME or NAME=value word of an ARG declares its name.
std::unordered_set<std::string_view> global_arg_names(const std::vector<Instruction>& instructions) {
    std::unordered_set<std::string_view> names;
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") break;
        if (instruction.keyword != "ARG") continue;
        for (const ArgumentWord& word : instruction.words) names.insert(declared_name(word));
    }
    return names;
}

}  // namespace

// DF086: FROM references a build argument no global ARG declares.
std::vector<Finding> check_df086(const std::vector<Instruction>& instructions, std::string_view) {
    const auto declared = global_arg_names(instructions);
    std::vector<Finding> findings;
    for (const Instruction* instruction : instructions_with_keyword(instructions, "FROM")) {
        for (const VariableReference& reference : instruction->variables) {
            if (declared.contains(reference.name) || is_predefined_build_arg(reference.name)) continue;
            findings.push_back(kDf086.finding(
                reference.span,
                fmt::format("FROM references undefined ARG '{}'; declare it before the first FROM", reference.name),
                "This FROM variable has no global ARG declaration. Docker cannot build an image from vibes."));
        }
    }
    return findings;
}

namespace {

// A stage whose whole content is known: it starts from scratch or from an
// earlier such stage, whose declarations it inherits.
struct KnownStage {
    std::vector<const Instruction*> instructions;  // after its FROM, in file order
    std::vector<std::size_t> children;             // known stages built on this one
};

// The known stages and, separately, those that start from scratch. A stage
// on an external image and every stage built on it are left out.
struct KnownStages {
    std::vector<KnownStage> stages;
    std::vector<std::size_t> roots;
};

KnownStages known_stages(const std::vector<Instruction>& instructions) {
    KnownStages known;
    StageWalk<std::optional<std::size_t>> walk;  // the known stage index, none for other stages
    FromExpansion from_words(instructions);
    bool inside_stage = false;
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") {
            const auto from = from_words.parse(instruction.arguments);
            if (!from) continue;
            std::optional<std::size_t> parent;
            bool known_content = is_scratch_image(from->image);
            if (!known_content) {
                if (const auto* earlier = walk.stage_named(from->image); earlier && *earlier) {
                    parent = **earlier;
                    known_content = true;
                }
            }
            std::optional<std::size_t> index;
            if (known_content) {
                index = known.stages.size();
                known.stages.emplace_back();
                (parent ? known.stages[*parent].children : known.roots).push_back(*index);
            }
            walk.start_stage(index, from->alias);
            walk.record();
            inside_stage = true;
        } else if (inside_stage && walk.state()) {
            known.stages[*walk.state()].instructions.push_back(&instruction);
        }
    }
    return known;
}

// Walks the tree of known stages depth first, keeping the names declared by
// the stage and its ancestors. Every stage is visited once, so the work stays
// linear however many stages build on one another.
class DeclarationWalk {
public:
    explicit DeclarationWalk(const KnownStages& known) : known_(known) {}

    // (instruction, finding) pairs of every known stage.
    std::vector<std::pair<const Instruction*, Finding>> run() {
        for (const std::size_t root : known_.roots) visit_tree(root);
        return std::move(findings_);
    }

private:
    struct Frame {
        std::size_t stage;
        std::size_t next_child = 0;
        std::size_t undo_mark = 0;
    };

    void visit_tree(std::size_t root) {
        std::vector<Frame> stack{enter(root)};
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const auto& children = known_.stages[frame.stage].children;
            if (frame.next_child < children.size()) {
                const std::size_t child = children[frame.next_child++];
                stack.push_back(enter(child));
            } else {
                leave(frame.undo_mark);
                stack.pop_back();
            }
        }
    }

    Frame enter(std::size_t stage) {
        const Frame frame{stage, 0, declared_order_.size()};
        for (const Instruction* instruction : known_.stages[stage].instructions) visit(*instruction);
        return frame;
    }

    void leave(std::size_t undo_mark) {
        while (declared_order_.size() > undo_mark) {
            const auto entry = declared_.find(declared_order_.back());
            if (--entry->second == 0) declared_.erase(entry);
            declared_order_.pop_back();
        }
    }

    void visit(const Instruction& instruction) {
        if (instruction.keyword == "ARG" || instruction.keyword == "ENV") {
            for (const ArgumentWord& word : instruction.words) {
                const std::string_view name = declared_name(word);
                ++declared_[name];
                declared_order_.push_back(name);
            }
            return;
        }
        if (instruction.keyword == "RUN") return;
        for (const VariableReference& reference : instruction.variables) {
            if (declared_.contains(reference.name) || is_predefined_build_arg(reference.name)) continue;
            findings_.emplace_back(
                &instruction,
                kDf087.finding(
                    reference.span,
                    fmt::format("{} references undefined variable '{}'", instruction.keyword, reference.name),
                    "That variable appears from nowhere. Declare it with ARG or ENV before Docker starts "
                    "improvising."));
        }
    }

    const KnownStages& known_;
    std::unordered_map<std::string_view, std::size_t> declared_;  // name -> declarations on the path
    std::vector<std::string_view> declared_order_;                // undo log
    std::vector<std::pair<const Instruction*, Finding>> findings_;
};

}  // namespace

// DF087: variables used inside known stages without an ARG or ENV of the
// stage or of the stages it builds on.
std::vector<Finding> check_df087(const std::vector<Instruction>& instructions, std::string_view) {
    const KnownStages known = known_stages(instructions);
    auto located = DeclarationWalk(known).run();
    // The walk goes by stage tree; findings are reported in file order.
    std::stable_sort(located.begin(), located.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Finding> findings;
    findings.reserve(located.size());
    for (auto& entry : located) findings.push_back(std::move(entry.second));
    return findings;
}

// DF091: an ENV value that uses a variable an earlier pair of the same ENV
// sets. The builder expands every value with the environment from before
// the instruction, so the reference reads the old value. A pair's own name
// (PATH=/x:$PATH) means the old value on purpose.
std::vector<Finding> check_df091(const std::vector<Instruction>& instructions, std::string_view) {
    std::vector<Finding> findings;
    for (const Instruction* instruction : instructions_with_keyword(instructions, "ENV")) {
        std::vector<std::string_view> set_here;
        for (const ArgumentWord& word : instruction->words) {
            // The legacy form (ENV NAME value) sets one variable.
            if (word.value.find('=') == std::string_view::npos) break;
            for (const VariableReference& reference : word.variables) {
                if (std::find(set_here.begin(), set_here.end(), reference.name) == set_here.end()) continue;
                findings.push_back(kDf091.finding(
                    reference.span,
                    fmt::format("ENV uses '{0}', which the same instruction sets: the value read is '{0}' from "
                                "before it; set it in an ENV of its own first",
                                reference.name),
                    "Same ENV, same variable, two different ideas of its value. The builder picks the old one."));
            }
            set_here.push_back(declared_name(word));
        }
    }
    return findings;
}

}  // namespace kilnar
