/*
 * Screens shell scripts for words that may be command invocations, ahead of a slower exact check.
 * Scripts are split into words at the bytes of kAroundInvocation. Names registered in the
 * SharedScreenTable list are gathered once into a 64-bit table, and one pass per RUN, kept per
 * instruction through LintScope, finds all of them. An InvocationScreen whose names are all shared
 * reads its bits from that pass; otherwise it scans the script itself. Any "=(" in a script marks
 * every name. A FastPathPair registers the shared pass against script_invokes_command under a
 * may-match contract.
 */
#include "rules/analysis/invocation_screen.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fast/fast_path.hpp"
#include "records/finding.hpp"
#include "rules/analysis/lint_scope.hpp"
#include "rules/analysis/run_script.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

// The bytes that can stand around an invocation: white space, ";", "&", "|",
// "(", "!", every byte outside ASCII, and the backslash, as the command
// search blanks an escaped line break.
constexpr ByteSet kAroundInvocation = [] {
    ByteSet around(" \t\n\v\f\r;&|(!\\");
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
        // Words outside the length bounds are skipped without any comparison. length > 0 skips the
        // empty run at the end of a script that ends in separators.
        if (length > 0 && length >= shortest && length <= longest) visit(script.substr(start, length));
    }
}

// A name longer than this shares no pass: the by-length table stops here.
constexpr std::size_t kLongestSharedName = 63;

// The shared names, and for each first byte and for each length the names
// that have it.
struct SharedNames {
    std::vector<std::string> names;
    std::array<std::uint64_t, 256> by_first_byte{};
    std::array<std::uint64_t, kLongestSharedName + 1> by_length{};
    std::size_t longest = 0;
};

SharedNames collect_shared_names() {
    SharedNames shared;
    for (const SharedScreenTable* table = SharedScreenTable::first(); table != nullptr; table = table->next()) {
        for (const std::string_view name : table->names()) {
            if (std::find(shared.names.begin(), shared.names.end(), name) != shared.names.end()) continue;
            // Duplicates across tables were skipped just above, so each distinct name takes one
            // bit, and their count is capped by SharedScreenBits' size.
            if (name.empty() || name.size() > kLongestSharedName || shared.names.size() == SharedScreenBits().size()) {
                throw InternalError("a shared screen name is empty, too long or one too many");
            }
            // The k-th distinct name gets bit k. For example, a third name "apk" sets bit 2 in
            // by_first_byte['a'] and in by_length[3].
            const std::uint64_t bit = std::uint64_t{1} << shared.names.size();
            shared.by_first_byte[static_cast<unsigned char>(name.front())] |= bit;
            shared.by_length[name.size()] |= bit;
            shared.longest = std::max(shared.longest, name.size());
            shared.names.emplace_back(name);
        }
    }
    return shared;
}

const SharedNames& shared_names() {
    // A function-local static, so the tables are walked once, on the first call.
    static const SharedNames shared = collect_shared_names();
    return shared;
}

}  // namespace

std::span<const std::string> shared_screen_names() { return shared_names().names; }

SharedScreenBits shared_screen_words(std::string_view script) {
    if (contains(script, "=(")) return SharedScreenBits().set();
    const SharedNames& shared = shared_names();
    std::uint64_t found = 0;
    for_each_screen_word(script, 1, shared.longest, [&](std::string_view word) {
        // Candidates must share the word's first byte and length and not yet be found. For the
        // word "apk", only length-3 names starting with "a" are compared in full.
        std::uint64_t maybe = shared.by_first_byte[static_cast<unsigned char>(word.front())] &
                              shared.by_length[word.size()] & ~found;
        while (maybe != 0) {
            const int i = std::countr_zero(maybe);
            // Clears the lowest set bit, so each candidate is compared once.
            maybe &= maybe - 1;
            if (shared.names[static_cast<std::size_t>(i)] == word) found |= std::uint64_t{1} << i;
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
        // shortest_ starting at 0 means unset, so the first name sets it.
        shortest_ = shortest_ == 0 ? name.size() : std::min(shortest_, name.size());
        longest_ = std::max(longest_, name.size());
    }
    first_bytes_ = ByteSet(first_bytes);
    const std::span<const std::string> shared = shared_screen_names();
    for (const std::string& name : names_) {
        const auto found = std::find(shared.begin(), shared.end(), name);
        if (found == shared.end()) {
            // If any name is not shared, the index is emptied, and candidates_in_run then scans
            // the script itself.
            shared_index_.clear();
            break;
        }
        // shared_index_[i] is the bit of names_[i] in the shared pass.
        shared_index_.push_back(static_cast<std::size_t>(found - shared.begin()));
    }
}

std::vector<std::string_view> InvocationScreen::names_of(std::span<const ShellCommand> commands) {
    std::vector<std::string_view> names;
    for (const ShellCommand& command : commands) names.push_back(command.name());
    return names;
}

InvocationScreen InvocationScreen::of(std::span<const ShellCommand> commands) {
    return InvocationScreen(names_of(commands));
}

// Fast path kept (with candidates_in_run): without the screen a corpus run costs 7% more.
InvocationScreen::Bits InvocationScreen::candidates(std::string_view script) const {
    Bits found;
    if (contains(script, "=(")) return found.set();
    for_each_screen_word(script, shortest_, longest_, [&](std::string_view word) {
        if (!first_bytes_.has(word.front())) return;
        for (std::size_t i = 0; i < names_.size(); ++i) {
            // No break after a match, so repeated names each get their own bit.
            if (names_[i] == word) found.set(i);
        }
    });
    return found;
}

InvocationScreen::Bits InvocationScreen::candidates_in_run(const Instruction& run, std::string_view script) const {
    // The sizes match only when every name was found among the shared names.
    if (shared_index_.size() != names_.size()) return candidates(script);
    const SharedScreenBits words = run_shared_screen_words(run);
    if (words.all()) return Bits().set();  // the script holds an array
    Bits found;
    // Reorders the shared bits into this screen's name order.
    for (std::size_t i = 0; i < shared_index_.size(); ++i) found[i] = words[shared_index_[i]];
    return found;
}

namespace {

// The shared names' own screen against asking for each name: the words
// between invocation bytes may be more than the commands invoked, never fewer.
const FastPathPair kInvocationScreenPair(
    "InvocationScreen", FastPathContract::kMayMatch,
    [] {
        std::vector<std::string> words(shared_screen_names().begin(), shared_screen_names().end());
        words.insert(words.end(), {"=(", "then ", "sudo "});
        return words;
    },
    [](std::string_view script) { return shared_screen_words(script); },
    [](std::string_view script) {
        static const std::vector<ShellCommand> commands(shared_screen_names().begin(), shared_screen_names().end());
        SharedScreenBits invoked;
        // The reference side asks script_invokes_command about each shared name, using the same
        // bit numbering as the shared pass.
        for (std::size_t i = 0; i < commands.size(); ++i) invoked[i] = script_invokes_command(script, commands[i]);
        return invoked;
    });

}  // namespace

}  // namespace kilnar
