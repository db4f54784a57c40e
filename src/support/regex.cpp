#include "support/regex.hpp"

#include <pcre2.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "support/text.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

// Generous enough for every built-in pattern on a 10 MB text, small enough to
// stop a pathological user pattern.
constexpr uint32_t kMatchLimit = 50'000'000;
constexpr uint32_t kDepthLimit = 100'000;
constexpr uint32_t kHeapLimitKiB = 256 * 1024;

constexpr uint32_t kCompileOptions = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_CIRCUMFLEX |
                                     PCRE2_NO_UTF_CHECK;

}  // namespace

// A compiled pattern and what every search needs of it, read once.
struct PatternCode {
    pcre2_code* code = nullptr;
    std::size_t group_count = 0;
    // Group names with their numbers, read once so that a lookup by name
    // during matching is a short scan rather than a search of PCRE2's table.
    std::vector<std::pair<std::string, std::size_t>> names;

    PatternCode() = default;
    PatternCode(const PatternCode&) = delete;
    PatternCode& operator=(const PatternCode&) = delete;
    PatternCode(PatternCode&& other) noexcept
        : code(std::exchange(other.code, nullptr)), group_count(other.group_count), names(std::move(other.names)) {}
    PatternCode& operator=(PatternCode&& other) noexcept {
        std::swap(code, other.code);
        group_count = other.group_count;
        names = std::move(other.names);
        return *this;
    }
    ~PatternCode() { pcre2_code_free(code); }

    std::optional<std::size_t> number(std::string_view name) const {
        for (const auto& [group_name, group_number] : names) {
            if (group_name == name) return group_number;
        }
        return std::nullopt;
    }
};

namespace {
Result<PatternCode> compile_pattern(std::string_view pattern);
PatternCode compile_built_in(std::string_view pattern);
}  // namespace

struct CompiledPattern {
    // A built-in pattern: compiled on first need. Most built-in patterns sit
    // in statics that a run never searches, and compiling them all would
    // cost every run, a single-file one most of all.
    CompiledPattern(std::string_view text, bool jit) : pattern(text), wants_jit(jit) {}
    // A pattern compiled already (a user's, whose errors are reported when
    // it is read).
    CompiledPattern(std::string_view text, PatternCode compiled)
        : pattern(text), wants_jit(true), code_(std::move(compiled)) {}

    // The code, compiled and JIT-compiled (when wanted) on first need, once,
    // on whichever thread needs it first. JIT compilation costs far more than
    // compiling: a user's pattern waits for its first search for it too.
    const PatternCode& get() const {
        if (!ready_.load(std::memory_order_acquire)) {
            std::call_once(once_, [this] {
                if (code_.code == nullptr) code_ = compile_built_in(pattern);
                // Falls back to the interpreter when JIT is unavailable.
                if (wants_jit) pcre2_jit_compile(code_.code, PCRE2_JIT_COMPLETE);
                ready_.store(true, std::memory_order_release);
            });
        }
        return code_;
    }

    const std::string pattern;

private:
    const bool wants_jit;
    mutable std::atomic<bool> ready_{false};
    mutable std::once_flag once_;
    mutable PatternCode code_;
};

namespace {

// The built-in patterns made so far, for compile_built_in_patterns(). Held
// weakly: a pattern dropped leaves nothing behind.
struct BuiltInPatterns {
    std::mutex mutex;
    std::vector<std::weak_ptr<const CompiledPattern>> patterns;
    std::size_t prune_at = 64;

    void add(const std::shared_ptr<const CompiledPattern>& pattern) {
        const std::lock_guard lock(mutex);
        if (patterns.size() >= prune_at) {
            std::erase_if(patterns, [](const auto& held) { return held.expired(); });
            prune_at = std::max<std::size_t>(64, patterns.size() * 2);
        }
        patterns.push_back(pattern);
    }
};

BuiltInPatterns& built_in_patterns() {
    static BuiltInPatterns* instance = new BuiltInPatterns;  // outlives every static pattern
    return *instance;
}

std::shared_ptr<const CompiledPattern> built_in_pattern(std::string_view pattern) {
    auto made = std::make_shared<const CompiledPattern>(pattern, true);
    built_in_patterns().add(made);
    return made;
}

}  // namespace

void compile_built_in_patterns() {
    std::vector<std::shared_ptr<const CompiledPattern>> alive;
    {
        BuiltInPatterns& registry = built_in_patterns();
        const std::lock_guard lock(registry.mutex);
        for (const auto& held : registry.patterns) {
            if (auto pattern = held.lock()) alive.push_back(std::move(pattern));
        }
    }
    for (const auto& pattern : alive) pattern->get();
}

namespace {

// One matching context and match data per thread: no allocation per search.
struct MatchResources {
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* jit_stack = nullptr;
    pcre2_match_data* data = nullptr;
    uint32_t data_pairs = 0;

    MatchResources() {
        context = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(context, kMatchLimit);
        pcre2_set_depth_limit(context, kDepthLimit);
        pcre2_set_heap_limit(context, kHeapLimitKiB);
        jit_stack = pcre2_jit_stack_create(32 * 1024, 8 * 1024 * 1024, nullptr);
        pcre2_jit_stack_assign(context, nullptr, jit_stack);
    }
    ~MatchResources() {
        if (data) pcre2_match_data_free(data);
        pcre2_jit_stack_free(jit_stack);
        pcre2_match_context_free(context);
    }
    pcre2_match_data* data_for(uint32_t pairs) {
        if (!data || data_pairs < pairs) {
            if (data) pcre2_match_data_free(data);
            data = pcre2_match_data_create(pairs, nullptr);
            data_pairs = pairs;
        }
        return data;
    }
};

MatchResources& resources() {
    thread_local MatchResources instance;
    return instance;
}

// The innermost UserPatternLimitLog of this thread.
thread_local UserPatternLimitLog* t_limit_log = nullptr;

// The errors a search of a valid pattern in valid UTF-8 can end with: the
// limits set on the match context, the JIT stack, and memory.
bool is_limit_hit(int code) {
    return code == PCRE2_ERROR_MATCHLIMIT || code == PCRE2_ERROR_DEPTHLIMIT || code == PCRE2_ERROR_HEAPLIMIT ||
           code == PCRE2_ERROR_JIT_STACKLIMIT || code == PCRE2_ERROR_NOMEMORY;
}

std::string pcre2_message(int code) {
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (length < 0) return fmt::format("error {}", code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

// PCRE2's Unicode \s is tab to carriage return, the separators and U+180E;
// Unicode White_Space is tab to carriage return, U+0085 and the separators.
// So \s and \S become that exact set; a class that holds \S keeps PCRE2's
// meaning, since a class cannot subtract characters.
std::string with_unicode_white_space(std::string_view pattern) {
    static constexpr std::string_view kWhiteSpace =
        "\\t-\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}";
    std::string out;
    out.reserve(pattern.size());
    bool in_class = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size()) {
            const char next = pattern[++i];
            if (next == 's' && in_class) {
                out.append(kWhiteSpace);
            } else if (next == 's' || next == 'S') {
                out.append(next == 's' ? "[" : "[^").append(kWhiteSpace).push_back(']');
            } else {
                out.push_back(c);
                out.push_back(next);
            }
            continue;
        }
        if (in_class && c == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
            const std::size_t close = pattern.find(":]", i + 2);
            if (close != std::string_view::npos) {  // a POSIX class such as [:alpha:]
                out.append(pattern.substr(i, close + 2 - i));
                i = close + 1;
                continue;
            }
        }
        out.push_back(c);
        if (!in_class && c == '[') {
            in_class = true;
            // A "]" first in the class (after an optional "^") is a literal.
            if (i + 1 < pattern.size() && pattern[i + 1] == '^') out.push_back(pattern[++i]);
            if (i + 1 < pattern.size() && pattern[i + 1] == ']') out.push_back(pattern[++i]);
        } else if (in_class && c == ']') {
            in_class = false;
        }
    }
    return out;
}

pcre2_code* pcre2_compile_text(std::string_view pattern, int& error_code, PCRE2_SIZE& error_offset) {
    return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), kCompileOptions, &error_code,
                         &error_offset, nullptr);
}

// Accepts the `(?P<name>` spelling of named groups; PCRE2 does too.
Result<PatternCode> compile_pattern(std::string_view pattern) {
    if (!is_valid_utf8(pattern)) return Error("regex parse error: pattern is not valid UTF-8");
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_code* code = pcre2_compile_text(with_unicode_white_space(pattern), error_code, error_offset);
    if (!code) {
        // Report the error against the pattern as written.
        pcre2_code* original = pcre2_compile_text(pattern, error_code, error_offset);
        if (original) {
            pcre2_code_free(original);
            throw InternalError(fmt::format("white space rewrite broke the pattern {}", pattern));
        }
        return Error(fmt::format("regex parse error: {} at offset {}", pcre2_message(error_code), error_offset));
    }
    PatternCode compiled;
    compiled.code = code;
    uint32_t count = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
    compiled.group_count = count;
    uint32_t name_count = 0, entry_size = 0;
    PCRE2_SPTR table = nullptr;
    pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &name_count);
    pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &entry_size);
    pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
    for (uint32_t i = 0; i < name_count; ++i) {
        const PCRE2_SPTR entry = table + static_cast<std::size_t>(i) * entry_size;
        const std::size_t number = (static_cast<std::size_t>(entry[0]) << 8) | entry[1];
        compiled.names.emplace_back(reinterpret_cast<const char*>(entry + 2), number);
    }
    return compiled;
}

// A built-in pattern that does not compile is a programming error.
PatternCode compile_built_in(std::string_view pattern) {
    auto compiled = compile_pattern(pattern);
    if (!compiled) {
        throw InternalError(
            fmt::format("built-in pattern {} does not compile: {}", pattern, compiled.error().message()));
    }
    return std::move(compiled).value();
}

}  // namespace

RegexCaptures::RegexCaptures(std::string_view subject, std::vector<std::size_t> offsets,
                             std::shared_ptr<const CompiledPattern> code)
    : subject_(subject), offsets_(std::move(offsets)), code_(std::move(code)) {}

std::optional<RegexMatch> RegexCaptures::get(std::size_t group) const {
    if (group * 2 + 1 >= offsets_.size()) return std::nullopt;
    const std::size_t start = offsets_[group * 2];
    const std::size_t end = offsets_[group * 2 + 1];
    if (start == std::string_view::npos) return std::nullopt;
    return RegexMatch{start, end, subject_.substr(start, end - start)};
}

std::optional<RegexMatch> RegexCaptures::name(std::string_view group_name) const {
    const auto number = code_->get().number(group_name);
    if (!number) throw InternalError(fmt::format("regex has no group named '{}'", group_name));
    return get(*number);
}

Regex::Regex(std::string_view pattern) : code_(built_in_pattern(pattern)) {}

Regex::Regex(std::shared_ptr<const CompiledPattern> code) : code_(std::move(code)) {}

// Made afresh around a file's text, searched at once and dropped: the
// registry and its lock, shared by every thread, would gain nothing.
Regex Regex::interpreted(std::string_view pattern) {
    return Regex(std::make_shared<const CompiledPattern>(pattern, false));
}

const std::string& Regex::pattern() const { return code_->pattern; }

Result<UserPattern> UserPattern::compile(std::string_view pattern) {
    auto compiled = compile_pattern(pattern);
    if (!compiled) return std::move(compiled).error();
    return UserPattern(Regex(std::make_shared<const CompiledPattern>(pattern, std::move(compiled).value())));
}

bool UserPattern::is_match(std::string_view text) const {
    std::vector<std::size_t> offsets;
    const int rc = regex_.match(text, 0, &offsets);
    if (rc >= 0) return true;
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (!is_limit_hit(rc)) {
        throw InternalError(fmt::format("regular expression {} failed: {}", regex_.pattern(), pcre2_message(rc)));
    }
    if (t_limit_log != nullptr) t_limit_log->record(regex_.pattern());
    return false;
}

UserPatternLimitLog::UserPatternLimitLog() : previous_(t_limit_log) { t_limit_log = this; }

UserPatternLimitLog::~UserPatternLimitLog() { t_limit_log = previous_; }

void UserPatternLimitLog::record(const std::string& pattern) {
    if (std::find(patterns_.begin(), patterns_.end(), pattern) == patterns_.end()) patterns_.push_back(pattern);
}

std::size_t Regex::group_count() const { return code_->get().group_count; }

std::optional<std::size_t> Regex::group_number(std::string_view name) const { return code_->get().number(name); }

int Regex::match(std::string_view text, std::size_t start, std::vector<std::size_t>* offsets) const {
    if (start > text.size()) return PCRE2_ERROR_NOMATCH;
    MatchResources& res = resources();
    const PatternCode& code = code_->get();
    const uint32_t pairs = static_cast<uint32_t>(code.group_count + 1);
    pcre2_match_data* data = res.data_for(pairs);
    const int rc = pcre2_match(code.code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start,
                               PCRE2_NO_UTF_CHECK, data, res.context);
    if (rc < 0) return rc;
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
    offsets->assign(static_cast<std::size_t>(pairs) * 2, std::string_view::npos);
    for (uint32_t i = 0; i < pairs && i < static_cast<uint32_t>(rc); ++i) {
        if (vector[2 * i] == PCRE2_UNSET) continue;
        (*offsets)[2 * i] = vector[2 * i];
        (*offsets)[2 * i + 1] = vector[2 * i + 1];
    }
    return rc;
}

bool Regex::search(std::string_view text, std::size_t start, std::vector<std::size_t>* offsets) const {
    const int rc = match(text, start, offsets);
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) throw InternalError(fmt::format("regular expression {} failed: {}", pattern(), pcre2_message(rc)));
    return true;
}

bool Regex::is_match(std::string_view text, std::size_t start) const {
    std::vector<std::size_t> offsets;
    return search(text, start, &offsets);
}

std::optional<RegexMatch> Regex::find(std::string_view text, std::size_t start) const {
    std::vector<std::size_t> offsets;
    if (!search(text, start, &offsets)) return std::nullopt;
    return RegexMatch{offsets[0], offsets[1], text.substr(offsets[0], offsets[1] - offsets[0])};
}

std::optional<RegexCaptures> Regex::captures(std::string_view text, std::size_t start) const {
    std::vector<std::size_t> offsets;
    if (!search(text, start, &offsets)) return std::nullopt;
    return RegexCaptures(text, std::move(offsets), code_);
}

std::vector<RegexCaptures> Regex::captures_all(std::string_view text) const {
    std::vector<RegexCaptures> all;
    std::size_t pos = 0;
    std::optional<std::size_t> last_end;
    std::vector<std::size_t> offsets;
    while (pos <= text.size()) {
        if (!search(text, pos, &offsets)) break;
        const std::size_t start = offsets[0];
        const std::size_t end = offsets[1];
        if (start == end && last_end && *last_end == end) {
            // An empty match touching the previous match: retry one character on.
            if (end >= text.size()) break;
            pos = end + std::max<std::size_t>(1, utf8_char_length(text, end));
            continue;
        }
        all.emplace_back(text, offsets, code_);
        last_end = end;
        if (start == end) {
            if (end >= text.size()) break;
            pos = end + std::max<std::size_t>(1, utf8_char_length(text, end));
        } else {
            pos = end;
        }
    }
    return all;
}

std::vector<RegexMatch> Regex::find_all(std::string_view text) const {
    std::vector<RegexMatch> all;
    for (const RegexCaptures& captures : captures_all(text)) all.push_back(captures.whole());
    return all;
}

std::string Regex::replace_all(std::string_view text, std::string_view replacement) const {
    std::string out;
    std::size_t last = 0;
    for (const RegexMatch& match : find_all(text)) {
        out.append(text.substr(last, match.start - last));
        out.append(replacement);
        last = match.end;
    }
    out.append(text.substr(last));
    return out;
}

std::string regex_escape(std::string_view text) {
    static constexpr std::string_view kMeta = "\\.+*?()|[]{}^$#&-~";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (kMeta.find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

bool may_contain_ignoring_case(std::string_view text, std::string_view needle) {
    if (ascii_icontains(text, needle)) return true;
    // The only characters outside ASCII that fold to an ASCII letter, each
    // sought by its rarest byte: a search by the first byte stops at every
    // other character that starts the same way (dashes and quotes share
    // the Kelvin sign's first byte).
    static constexpr std::string_view kKelvinSign = "\u212A";  // E2 84 AA
    static constexpr std::string_view kLongS = "\u017F";       // C5 BF
    const auto holds = [&](std::string_view sign, std::size_t rare) {
        std::size_t from = rare;
        while (from < text.size()) {
            const void* found = std::memchr(text.data() + from, sign[rare], text.size() - from);
            if (found == nullptr) return false;
            const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
            if (text.compare(at - rare, sign.size(), sign) == 0) return true;
            from = at + 1;
        }
        return false;
    };
    // A byte loop: find_first_of searches the two-byte set once per byte.
    bool has_k = false;
    bool has_s = false;
    for (const char c : needle) {
        has_k = has_k || ascii_lower_char(c) == 'k';
        has_s = has_s || ascii_lower_char(c) == 's';
    }
    return (has_k && holds(kKelvinSign, 2)) || (has_s && holds(kLongS, 0));
}

}  // namespace kilnar
