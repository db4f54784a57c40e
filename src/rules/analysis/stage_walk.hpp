#pragma once
// The one way checks follow build stages through a file.
//
// A FROM starts a stage. When its image word names the alias of an earlier
// stage (both lower-cased the same way), the new stage starts from the state
// that stage had after its last instruction; otherwise from the check's own
// base state. A later stage with an alias already recorded replaces the entry.
//
// Typical walk (State is the check's own per-stage record):
//     StageWalk<State> walk;                        // or StageWalk<State>(AliasCase::Unicode)
//     FromExpansion from_words(instructions);       // FROM ${BASE} names the stage its default names
//     for (const Instruction& instruction : instructions) {
//         if (instruction.keyword == "FROM") {
//             const auto from = from_words.parse(instruction.arguments);
//             if (!from) continue;                  // what a FROM without image does is per check
//             const State* earlier = walk.stage_named(from->image);
//             walk.start_stage(earlier ? *earlier : base_state, from->alias);
//         } else {
//             ... update walk.state() ...
//         }
//         walk.record();                            // after every instruction of a stage
//     }
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

// How stage aliases and image words are lower-cased before they are compared.
// Exact leaves them as written, compared byte for byte: the pip cache check
// carries its ENV settings only into a stage whose FROM names the earlier
// stage exactly as its alias was written.
enum class AliasCase { Ascii, Unicode, Exact };

inline std::string stage_key(std::string_view word, AliasCase alias_case) {
    switch (alias_case) {
        case AliasCase::Ascii: return ascii_lower(word);
        case AliasCase::Unicode: return to_lower_unicode(word);
        case AliasCase::Exact: break;
    }
    return std::string(word);
}

// Stage states by lower-cased alias.
template <typename State>
class StageTable {
public:
    explicit StageTable(AliasCase alias_case = AliasCase::Ascii) : alias_case_(alias_case) {}

    AliasCase alias_case() const { return alias_case_; }

    // The state recorded for the stage that `image_word` names, if any. The
    // whole word is the key: "builder:1.0" does not name "builder".
    const State* find(std::string_view image_word) const {
        const auto entry = states_.find(stage_key(image_word, alias_case_));
        return entry == states_.end() ? nullptr : &entry->second;
    }

    // Records `state` for `alias` (lower-cased here), replacing an earlier
    // entry; returns the stored entry, which stays valid as entries are added.
    State& store(std::string_view alias, State state) {
        return states_.insert_or_assign(stage_key(alias, alias_case_), std::move(state)).first->second;
    }

    bool empty() const { return states_.empty(); }

private:
    AliasCase alias_case_;
    std::map<std::string, State, std::less<>> states_;
};

// A walk's current stage: its state and lower-cased alias, and the table of
// the named stages seen so far.
template <typename State>
class StageWalk {
public:
    explicit StageWalk(AliasCase alias_case = AliasCase::Ascii, State initial = State{})
        : table_(alias_case), state_(std::move(initial)) {}
    StageWalk(const StageWalk&) = delete;  // entry_ points into this walk's own table
    StageWalk& operator=(const StageWalk&) = delete;

    // The recorded state of the earlier stage that `image_word` names, if any.
    const State* stage_named(std::string_view image_word) const { return table_.find(image_word); }

    // Starts a stage in `state`, named `alias` (none: an unnamed stage). A
    // named stage takes over its alias's entry from here on.
    void start_stage(State state, std::optional<std::string_view> alias) {
        state_ = std::move(state);
        alias_.reset();
        entry_ = nullptr;
        if (alias) {
            alias_ = stage_key(*alias, table_.alias_case());
            entry_ = &table_.store(*alias_, state_);
        }
    }

    State& state() { return state_; }
    const State& state() const { return state_; }

    // The current stage's lower-cased alias; none for an unnamed stage.
    const std::optional<std::string>& alias() const { return alias_; }

    // Records the current state under the current alias (nothing for an
    // unnamed stage). Call after each instruction of a stage, its FROM included.
    // Writes the stage's own entry: the alias is not looked up or lower-cased
    // again, so a long alias costs nothing per instruction.
    void record() {
        if (entry_) *entry_ = state_;
    }

    const StageTable<State>& table() const { return table_; }

private:
    StageTable<State> table_;
    State state_;
    std::optional<std::string> alias_;
    State* entry_ = nullptr;  // the current stage's entry in table_, none when unnamed
};

}  // namespace kilnar
