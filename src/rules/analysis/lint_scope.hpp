#pragma once
// Which analyses of one file several checks ask for, kept while the runner
// runs the checks of that file on this thread: each is computed the first
// time a check asks and handed out as a copy after, so the checks of one file
// share it while nothing passes from one file (or thread) to the next.
// Outside a scope, as when a test runs a check on its own, every call
// computes afresh.
//
// Typical use in an analysis that several checks call once per file:
//     StageSet package_cleanup_analysis(const std::vector<Instruction>& instructions) {
//         return LintScope::shared(instructions, compute_image_reaching_stages);
//     }
// an analysis of one instruction (a RUN script) that several checks ask for:
//     bool run_downloads_and_executes(const Instruction& run) {
//         return LintScope::per_instruction(run, compute_downloads_and_executes);
//     }
// and in the runner, around the checks of one file:
//     const LintScope scope(instructions);
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "parser/records.hpp"

namespace kilnar {

// The instructions of one file that have one keyword, in file order: a view
// of the open scope's index of the file, or a list of its own outside a scope.
// Iterating yields `const Instruction*`.
class KeywordInstructions {
public:
    using value_type = const Instruction*;
    using const_iterator = std::span<const Instruction* const>::iterator;

    explicit KeywordInstructions(std::span<const Instruction* const> indexed) : indexed_(indexed), owned_(false) {}
    explicit KeywordInstructions(std::vector<const Instruction*> own) : list_(std::move(own)), owned_(true) {}

    std::span<const Instruction* const> items() const { return owned_ ? std::span(list_) : indexed_; }
    const_iterator begin() const { return items().begin(); }
    const_iterator end() const { return items().end(); }
    std::size_t size() const { return items().size(); }
    bool empty() const { return items().empty(); }
    const Instruction* operator[](std::size_t i) const { return items()[i]; }
    const Instruction* front() const { return items().front(); }
    const Instruction* back() const { return items().back(); }

private:
    std::span<const Instruction* const> indexed_;
    std::vector<const Instruction*> list_;
    bool owned_;
};

class LintScope {
public:
    explicit LintScope(const std::vector<Instruction>& instructions);
    ~LintScope();
    LintScope(const LintScope&) = delete;
    LintScope& operator=(const LintScope&) = delete;

    // `compute(instructions)`, computed at most once while a scope for these
    // very instructions is open on this thread; `compute` names the analysis.
    template <typename T>
    static T shared(const std::vector<Instruction>& instructions, T (*compute)(const std::vector<Instruction>&)) {
        LintScope* scope = open_for(instructions);
        if (scope == nullptr) return compute(instructions);
        const auto key = reinterpret_cast<std::uintptr_t>(compute);
        for (const Kept& kept : scope->kept_) {
            if (kept.key == key) return *static_cast<const T*>(kept.value.get());
        }
        auto value = std::make_shared<const T>(compute(instructions));
        scope->kept_.push_back({key, value});
        return *value;
    }

    // `compute(instruction)`, computed at most once for each instruction of
    // the open scope's file; afresh for an instruction of any other list.
    // `compute` names the analysis.
    template <typename T>
    static T per_instruction(const Instruction& instruction, T (*compute)(const Instruction&)) {
        LintScope* scope = innermost();
        const std::optional<std::size_t> index = scope == nullptr ? std::nullopt : scope->index_of(instruction);
        if (!index) return compute(instruction);
        const auto key = reinterpret_cast<std::uintptr_t>(compute);
        auto& slots = *static_cast<std::vector<std::optional<T>>*>(scope->slots_for(
            key, [&] { return std::make_shared<std::vector<std::optional<T>>>(scope->instructions_->size()); }));
        if (!slots[*index]) {
            T value = compute(instruction);  // may ask for other analyses first
            slots[*index].emplace(std::move(value));
        }
        return *slots[*index];
    }

    // The instructions of `instructions` whose keyword equals `keyword`
    // exactly, in file order; indexed once per file while its scope is open.
    static KeywordInstructions with_keyword(const std::vector<Instruction>& instructions, std::string_view keyword);

private:
    struct Kept {
        std::uintptr_t key;
        std::shared_ptr<const void> value;
    };
    struct Slots {
        std::uintptr_t key;
        std::shared_ptr<void> values;  // a std::vector<std::optional<T>>, one per instruction
    };
    struct KeywordGroup {
        std::uint32_t tag;  // `keyword_tag(keyword)`: most lookups need no string compare
        std::string_view keyword;
        std::size_t first = 0;  // its instructions: [first, first + count) of KeywordIndex::instructions
        std::size_t count = 0;
        std::span<const Instruction* const> instructions;  // the same, once the list is laid out
    };
    // Every instruction once, grouped by keyword, each group in file order.
    struct KeywordIndex {
        std::vector<KeywordGroup> groups;
        std::vector<const Instruction*> instructions;
    };

    // The length, first and last byte of a keyword in one number.
    static std::uint32_t keyword_tag(std::string_view keyword) {
        if (keyword.empty()) return 0;
        return static_cast<std::uint32_t>(keyword.size() & 0xFFFF) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(keyword.front())) << 8 |
               static_cast<unsigned char>(keyword.back());
    }

    // The innermost scope open on this thread, when it is for `instructions`.
    static LintScope* open_for(const std::vector<Instruction>& instructions);
    static LintScope* innermost();
    // The index of `instruction` in this scope's list, when it is one of them.
    std::optional<std::size_t> index_of(const Instruction& instruction) const;

    template <typename Make>
    void* slots_for(std::uintptr_t key, Make&& make) {
        for (const Slots& slots : slots_) {
            if (slots.key == key) return slots.values.get();
        }
        slots_.push_back({key, make()});
        return slots_.back().values.get();
    }

    const std::vector<Instruction>* instructions_;
    LintScope* outer_;
    std::vector<Kept> kept_;
    std::vector<Slots> slots_;
    std::optional<KeywordIndex> by_keyword_;  // built on the first request
};

}  // namespace kilnar
