#include "rules/analysis/invocation_screen.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "rules/analysis/lint_scope.hpp"
#include "rules/analysis/run_script.hpp"
#include "rules/finding.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

// The bytes that can stand around an invocation: white space, ";", "&", "|",
// "(", "!" and every byte outside ASCII.
constexpr ByteSet kAroundInvocation = [] {
    ByteSet around(" \t\n\v\f\r;&|(!");
    for (int byte = 0x80; byte <= 0xFF; ++byte) around.add(static_cast<char>(byte));
    return around;
}();

// Calls `visit(word)` for each maximal run of bytes outside kAroundInvocation
// whose length lies in [shortest, longest].
template <typename Visit>
void for_each_screen_word(std::string_view script, std::size_t shortest, std::size_t longest, Visit&& visit) {
    std::size_t pos = 0;
    while (pos < script.size()) {
        while (pos < script.size() && kAroundInvocation.has(script[pos])) ++pos;
        const std::size_t start = pos;
        pos = kAroundInvocation.next_in(script, pos);
        const std::size_t length = pos - start;
        if (length > 0 && length >= shortest && length <= longest) visit(script.substr(start, length));
    }
}

constexpr std::size_t kLongestSharedName = [] {
    std::size_t longest = 0;
    for (const std::string_view name : kSharedScreenNames) longest = std::max(longest, name.size());
    return longest;
}();

// For each first byte and for each length, the shared names that have it.
struct SharedNameTables {
    std::array<std::uint64_t, 256> by_first_byte{};
    std::array<std::uint64_t, kLongestSharedName + 1> by_length{};
};

constexpr SharedNameTables kSharedNameTables = [] {
    static_assert(kSharedScreenNames.size() <= SharedScreenBits().size());
    SharedNameTables tables;
    for (std::size_t i = 0; i < kSharedScreenNames.size(); ++i) {
        const std::string_view name = kSharedScreenNames[i];
        tables.by_first_byte[static_cast<unsigned char>(name.front())] |= std::uint64_t{1} << i;
        tables.by_length[name.size()] |= std::uint64_t{1} << i;
    }
    return tables;
}();

}  // namespace

SharedScreenBits shared_screen_words(std::string_view script) {
    if (contains(script, "=(")) return SharedScreenBits().set();
    std::uint64_t found = 0;
    for_each_screen_word(script, 1, kLongestSharedName, [&](std::string_view word) {
        std::uint64_t maybe = kSharedNameTables.by_first_byte[static_cast<unsigned char>(word.front())] &
                              kSharedNameTables.by_length[word.size()] & ~found;
        while (maybe != 0) {
            const int i = std::countr_zero(maybe);
            maybe &= maybe - 1;
            if (kSharedScreenNames[static_cast<std::size_t>(i)] == word) found |= std::uint64_t{1} << i;
        }
    });
    return SharedScreenBits(found);
}

namespace {

SharedScreenBits compute_run_shared_screen_words(const Instruction& run) {
    return shared_screen_words(RunScriptView(run).text());
}

}  // namespace

SharedScreenBits run_shared_screen_words(const Instruction& run) {
    return LintScope::per_instruction(run, compute_run_shared_screen_words);
}

InvocationScreen::InvocationScreen(std::vector<std::string_view> names) {
    if (names.size() > kMaxCommands) throw InternalError("too many commands for one invocation screen");
    std::string first_bytes;
    for (const std::string_view name : names) {
        if (name.empty()) throw InternalError("an invocation screen needs command names");
        names_.emplace_back(name);
        first_bytes += name.front();
        shortest_ = shortest_ == 0 ? name.size() : std::min(shortest_, name.size());
        longest_ = std::max(longest_, name.size());
    }
    first_bytes_ = ByteSet(first_bytes);
    for (const std::string& name : names_) {
        const auto* shared = std::find(kSharedScreenNames.begin(), kSharedScreenNames.end(), name);
        if (shared == kSharedScreenNames.end()) {
            shared_index_.clear();
            break;
        }
        shared_index_.push_back(static_cast<std::size_t>(shared - kSharedScreenNames.begin()));
    }
}

InvocationScreen InvocationScreen::of(std::span<const ShellCommand> commands) {
    std::vector<std::string_view> names;
    for (const ShellCommand& command : commands) names.push_back(command.name());
    return InvocationScreen(std::move(names));
}

InvocationScreen::Bits InvocationScreen::candidates(std::string_view script) const {
    Bits found;
    if (contains(script, "=(")) return found.set();
    for_each_screen_word(script, shortest_, longest_, [&](std::string_view word) {
        if (!first_bytes_.has(word.front())) return;
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (names_[i] == word) found.set(i);
        }
    });
    return found;
}

InvocationScreen::Bits InvocationScreen::candidates_in_run(const Instruction& run, std::string_view script) const {
    if (shared_index_.size() != names_.size()) return candidates(script);
    const SharedScreenBits words = run_shared_screen_words(run);
    if (words.all()) return Bits().set();  // the script holds an array
    Bits found;
    for (std::size_t i = 0; i < shared_index_.size(); ++i) found[i] = words[shared_index_[i]];
    return found;
}

}  // namespace kilnar
