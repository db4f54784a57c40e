// Secret and permission checks: credentials in RUN, secret-looking ARG and
// ENV values, and world-writable modes.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fast/fast_path.hpp"
#include "rules/analysis/env_assignments.hpp"
#include "rules/analysis/raw_spans.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf013 = catalogue_row("DF013");
constexpr const Rule& kDf014 = catalogue_row("DF014");
constexpr const Rule& kDf034 = catalogue_row("DF034");

// A value with white space trimmed and every leading and trailing quote removed.
std::string_view literal_value(std::string_view value) { return trim_quotes(trim_white_space(value)); }

// Empty values and variable references are not literal secrets.
bool is_literal_secret(std::string_view value) {
    const std::string_view literal = literal_value(value);
    return !literal.empty() && !contains(literal, "$");
}

}  // namespace

namespace {

// The pin pattern needs "--pin" or "--so-pin"; "-pin" holds no letter that
// matches one outside ASCII caselessly.
// Fast path kept: without this screen a corpus run costs 9% more.
bool may_hold_pin_option(std::string_view raw) { return ascii_icontains(raw, "-pin"); }

constexpr std::string_view kSingleQuotedPassword = R"((?i)\bwith\s+password\s+'(?P<value>[^']+)')";
constexpr std::string_view kDoubleQuotedPassword = R"((?i)\bwith\s+password\s+\"(?P<value>[^\"]+)\")";
constexpr std::string_view kPinOption = R"((?i)(?:^|\s)--(?:so-)?pin(?:=|\s+)(?P<value>\"[^\"]*\"|'[^']*'|[^\s;&|]+))";

const FastPathPair kPinOptionScreenPair(
    "PinOptionScreen", FastPathContract::kMayMatch,
    [] {
        return std::vector<std::string>{"--pin",      "--PIN",       "--so-pin", "--So-Pin", "-pin",     "pin",   "--",
                                        "--pin=1234", "--so-pin 1 ", "'0000'",   "\"1\"",    "p\u0130n", "\u00A0"};
    },
    [](std::string_view raw) { return may_hold_pin_option(raw); },
    [](std::string_view raw) {
        static const Regex pin(kPinOption);
        return pin.is_match(raw);
    });

}  // namespace

// DF013: literal credentials in a RUN (SQL `with password`, `--pin` options).
std::vector<Finding> check_df013(const std::vector<Instruction>& instructions, std::string_view source) {
    struct CredentialPattern {
        Regex regex;
        bool (*may_match)(std::string_view raw);  // false only where the pattern cannot match; null: always
    };
    static const CredentialPattern patterns[] = {
        {Regex(kSingleQuotedPassword), nullptr},
        {Regex(kDoubleQuotedPassword), nullptr},
        {Regex(kPinOption), may_hold_pin_option},
    };
    std::vector<Finding> findings;
    for (const Instruction& run : instructions) {
        if (run.keyword != "RUN") continue;
        SpanLocator locator(source, run.span);
        for (const CredentialPattern& pattern : patterns) {
            if (pattern.may_match != nullptr && !pattern.may_match(run.raw)) continue;
            for (const RegexCaptures& match : pattern.regex.captures_all(run.raw)) {
                const RegexMatch value = *match.name("value");
                if (!is_literal_secret(value.text)) continue;
                findings.push_back(kDf013.finding(
                    locator.span(value.start, value.end), "Hardcoded credential detected in RUN command",
                    "This RUN command embeds a credential directly in an image layer. Use a build secret or runtime "
                    "injection instead."));
            }
        }
    }
    return findings;
}

namespace {

// Names that point to a secret ("_file", "_name", "_label") are not secrets;
// otherwise whole tokens (maximal runs of ASCII letters and digits, in any
// ASCII case) decide: "password", "secret", "api"+"key", ... One pass over
// the key marks the tokens it has.
bool looks_like_secret_name(std::string_view key) {
    if (ascii_iends_with(key, "_file") || ascii_iends_with(key, "_name") || ascii_iends_with(key, "_label")) {
        return false;
    }
    // A secret by itself: the first five; the rest only in the pairs below.
    static constexpr std::string_view kTokens[] = {"password", "passwd", "secret",  "token",  "apikey",
                                                   "api",      "key",    "private", "access", "encryption",
                                                   "db",       "pass",   "hsm",     "pin",    "so"};
    static constexpr std::size_t kAlone = 5;
    static constexpr std::pair<std::size_t, std::size_t> kPairs[] = {{5, 6},   {7, 6},   {8, 6},  {9, 6},
                                                                     {10, 11}, {12, 13}, {14, 13}};
    std::uint32_t seen = 0;
    std::size_t i = 0;
    while (i < key.size()) {
        while (i < key.size() && !is_ascii_alphanumeric(key[i])) ++i;
        const std::size_t start = i;
        while (i < key.size() && is_ascii_alphanumeric(key[i])) ++i;
        const std::string_view token = key.substr(start, i - start);
        for (std::size_t k = 0; k < std::size(kTokens); ++k) {
            if (token.size() == kTokens[k].size() && ascii_iequals(token, kTokens[k])) seen |= std::uint32_t{1} << k;
        }
    }
    if ((seen & ((std::uint32_t{1} << kAlone) - 1)) != 0) return true;
    return std::any_of(std::begin(kPairs), std::end(kPairs), [seen](const auto& pair) {
        return (seen >> pair.first & 1) != 0 && (seen >> pair.second & 1) != 0;
    });
}

// PostHog project keys are public by design; they start with this prefix.
bool is_public_posthog_key(std::string_view key, std::string_view literal) {
    return ascii_iequals(key, "posthog_token") && literal.starts_with("phc_");
}

}  // namespace

// DF014: an ARG or ENV whose name looks secret and whose value is a literal.
std::vector<Finding> check_df014(const std::vector<Instruction>& instructions, std::string_view) {
    std::vector<Finding> findings;
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword != "ARG" && instruction.keyword != "ENV") continue;
        for (const EnvAssignment& pair : env_assignments(instruction.words)) {
            if (!looks_like_secret_name(pair.key) || !is_literal_secret(pair.value)) continue;
            if (is_public_posthog_key(pair.key, literal_value(pair.value))) continue;
            findings.push_back(kDf014.finding(pair.span, "Hardcoded secret value detected in " + std::string(pair.key),
                                              "A hardcoded secret is preserved in source and image metadata. Use "
                                              "build secrets or runtime injection instead."));
        }
    }
    return findings;
}

namespace {

// One chmod to a world-writable mode inside a RUN's raw text.
struct ChmodMatch {
    std::size_t start = 0;  // of the whole "chmod ..." match
    std::size_t mode_start = 0;
    std::size_t mode_end = 0;
};

bool is_word_char_at(std::string_view text, std::size_t pos) {
    static const Regex word(R"(^\w)");
    return pos < text.size() && word.is_match(text.substr(pos, utf8_char_length(text, pos)));
}

bool is_ascii_name_char(char c) { return is_ascii_alphanumeric(c) || c == '_'; }

std::size_t ascii_name_end(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_ascii_name_char(text[pos])) ++pos;
    return pos;
}

// The names that `NAME=$(mktemp -d ...)` assignments of one script bind, as a
// trie over their bytes, so that every name a text starts with is found in
// one pass over that text.
class MktempNames {
public:
    static constexpr std::uint32_t none = UINT32_MAX;

    // Adds a name (if new) and returns its number.
    std::uint32_t add(std::string_view name) {
        std::uint32_t node = 0;
        for (char c : name) {
            std::uint32_t next = child(node, c);
            if (next == none) {
                next = static_cast<std::uint32_t>(named_.size());
                named_.push_back(none);
                edges_.emplace(edge_key(node, c), next);
            }
            node = next;
        }
        if (named_[node] == none) named_[node] = count_++;
        return named_[node];
    }
    std::uint32_t size() const { return count_; }

    // The number of `name`, or none.
    std::uint32_t find(std::string_view name) const {
        std::uint32_t node = 0;
        for (char c : name) {
            node = child(node, c);
            if (node == none) return none;
        }
        return named_[node];
    }

    // Calls `visit` with the number of every name that `text` begins with.
    template <typename Visit>
    void for_each_prefix(std::string_view text, Visit visit) const {
        std::uint32_t node = 0;
        for (char c : text) {
            node = child(node, c);
            if (node == none) return;
            if (named_[node] != none) visit(named_[node]);
        }
    }

private:
    static std::uint64_t edge_key(std::uint32_t node, char c) {
        return (std::uint64_t{node} << 8) | static_cast<unsigned char>(c);
    }
    std::uint32_t child(std::uint32_t node, char c) const {
        const auto edge = edges_.find(edge_key(node, c));
        return edge == edges_.end() ? none : edge->second;
    }

    std::vector<std::uint32_t> named_{none};  // node -> name number
    std::unordered_map<std::uint64_t, std::uint32_t> edges_;
    std::uint32_t count_ = 0;
};

// The `NAME=$(mktemp -d ...)` assignments of a script: each name once, with
// the end of its first assignment (a later one cannot exempt more).
struct MktempAssignments {
    MktempNames names;
    std::vector<std::size_t> first_end;  // by name number
};

MktempAssignments mktemp_assignments(std::string_view raw) {
    static const Regex assignment(R"((?m)\b(?P<name>[A-Za-z_][A-Za-z0-9_]*)=["']?\$\(mktemp\s+-d(?:\s+[^)]*)?\)["']?)");
    MktempAssignments found;
    for (const RegexCaptures& match : assignment.captures_all(raw)) {
        const std::uint32_t id = found.names.add(match.name("name")->text);
        if (id == found.first_end.size()) found.first_end.push_back(match.whole().end);
    }
    return found;
}

// Where a script names the assigned directories, and where it removes them.
struct NameUses {
    // "$NAME" or "${NAME}" (the bare form also counts for every NAME that the
    // text after the "$" begins with, as "$NAME" then matches a prefix).
    struct Mention {
        std::size_t position;  // of the "$"
        std::size_t line_start;
        std::uint32_t name;
    };
    std::vector<Mention> mentions;
    // By name: the start of the latest `rm` word followed, with no ; & | in
    // between, by "${NAME}" or by "$NAME" ending at a word boundary.
    std::vector<std::optional<std::size_t>> last_removal;
};

bool is_rm_word_at(std::string_view raw, std::size_t i) {
    return raw.substr(i, 2) == "rm" && (i == 0 || !is_word_char_at(raw, utf8_prev_boundary(raw, i))) &&
           !is_word_char_at(raw, i + 2);
}

NameUses name_uses(std::string_view raw, const MktempNames& names) {
    NameUses uses;
    uses.last_removal.resize(names.size());
    std::optional<std::size_t> last_rm;  // in the current stretch between ; & |
    std::size_t line_start = 0;
    const auto removed = [&](std::uint32_t name) {
        if (name != MktempNames::none && last_rm) uses.last_removal[name] = last_rm;
    };
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\n') {
            line_start = i + 1;
        } else if (c == ';' || c == '&' || c == '|') {
            last_rm.reset();
        } else if (c == 'r' && is_rm_word_at(raw, i)) {
            last_rm = i;
        } else if (c == '$' && i + 1 < raw.size() && raw[i + 1] == '{') {
            const std::size_t end = ascii_name_end(raw, i + 2);
            if (end == raw.size() || raw[end] != '}') continue;
            const std::uint32_t name = names.find(raw.substr(i + 2, end - i - 2));
            if (name != MktempNames::none) uses.mentions.push_back({i, line_start, name});
            removed(name);
        } else if (c == '$') {
            const std::size_t end = ascii_name_end(raw, i + 1);
            const std::string_view word = raw.substr(i + 1, end - i - 1);
            names.for_each_prefix(word, [&](std::uint32_t name) { uses.mentions.push_back({i, line_start, name}); });
            if (!is_word_char_at(raw, end)) removed(names.find(word));
        }
    }
    return uses;
}

// What one mention can exempt: chmods on its line whose mode ends at or
// before `until` (the mention itself and the name's last removal lie after
// the mode) and that start at or after `assigned`.
struct Reach {
    std::size_t until;
    std::size_t line_start;
    std::size_t assigned;
};

std::vector<Reach> mention_reaches(const NameUses& uses, const MktempAssignments& assignments) {
    std::vector<Reach> reaches;
    for (const NameUses::Mention& mention : uses.mentions) {
        const auto& removal = uses.last_removal[mention.name];
        if (!removal) continue;
        const std::size_t until = std::min(mention.position, *removal);
        if (until >= mention.line_start) {
            reaches.push_back({until, mention.line_start, assignments.first_end[mention.name]});
        }
    }
    std::sort(reaches.begin(), reaches.end(), [](const Reach& a, const Reach& b) { return a.until > b.until; });
    return reaches;
}

// The start of the line that holds each chmod's mode end (a line feed right
// there still belongs to the line it ends).
std::vector<std::size_t> mode_end_line_starts(std::string_view raw, const std::vector<ChmodMatch>& chmods) {
    std::vector<std::size_t> starts;
    std::size_t line = 0;
    std::size_t feed = raw.find('\n');
    for (const ChmodMatch& chmod : chmods) {
        for (; feed < chmod.mode_end; feed = raw.find('\n', line)) line = feed + 1;
        starts.push_back(line);
    }
    return starts;
}

// Which chmod matches of one RUN apply to a scratch directory: a name
// assigned `$(mktemp -d)` before the chmod, mentioned later on the chmod's
// line and removed by an `rm` later in the script. Every fact is gathered in
// one pass and the chmods are swept from the end, keeping the earliest
// assignment among the mentions that reach each one, so the cost stays
// linear however many chmods and assignments a RUN holds.
// Fast path kept: the plain form compiles two patterns per assignment for each chmod, quadratic in them.
std::vector<bool> mktemp_exempt_chmods(std::string_view raw, const std::vector<ChmodMatch>& chmods) {
    std::vector<bool> exempt(chmods.size(), false);
    if (chmods.empty() || !contains(raw, "mktemp")) return exempt;
    const MktempAssignments assignments = mktemp_assignments(raw);
    if (assignments.names.size() == 0) return exempt;
    const std::vector<Reach> reaches = mention_reaches(name_uses(raw, assignments.names), assignments);
    const std::vector<std::size_t> line_starts = mode_end_line_starts(raw, chmods);
    std::size_t next = 0;
    std::optional<std::size_t> current_line;
    std::size_t earliest_assignment = SIZE_MAX;
    for (std::size_t k = chmods.size(); k-- > 0;) {
        if (current_line != line_starts[k]) {  // reaches never cross lines
            current_line = line_starts[k];
            earliest_assignment = SIZE_MAX;
        }
        for (; next < reaches.size() && reaches[next].until >= chmods[k].mode_end; ++next) {
            if (reaches[next].line_start == *current_line) {
                earliest_assignment = std::min(earliest_assignment, reaches[next].assigned);
            }
        }
        exempt[k] = earliest_assignment <= chmods[k].start;
    }
    return exempt;
}

constexpr std::string_view kChmodGribe =
    "chmod 777? Giving everyone read, write, and execute access is the filesystem equivalent of leaving your front "
    "door open with a sign that says 'free stuff inside'. Minimum permissions, please.";

const Regex& chmod_pattern() {
    static const Regex command(R"(\bchmod\b(?:\s+-[^\s]+)*\s+(?P<mode>0?777|(?:a|ugo|o)\+[rwxX]*w[rwxX]*)\b)");
    return command;
}

std::vector<ChmodMatch> chmod_matches(std::string_view raw) {
    std::vector<ChmodMatch> chmods;
    for (const RegexCaptures& match : chmod_pattern().captures_all(raw)) {
        const RegexMatch mode = *match.name("mode");
        chmods.push_back({match.whole().start, mode.start, mode.end});
    }
    return chmods;
}

// The plain form of mktemp_exempt_chmods: for each chmod, every earlier
// mktemp assignment tried with patterns built for its name.
std::vector<bool> mktemp_exempt_chmods_by_patterns(std::string_view raw, const std::vector<ChmodMatch>& chmods) {
    static const Regex assignment(R"((?m)\b(?P<name>[A-Za-z_][A-Za-z0-9_]*)=["']?\$\(mktemp\s+-d(?:\s+[^)]*)?\)["']?)");
    std::vector<bool> exempt;
    for (const ChmodMatch& chmod : chmods) {
        const std::size_t line_end = std::min(raw.find('\n', chmod.mode_end), raw.size());
        const std::string_view rest_of_line = raw.substr(chmod.mode_end, line_end - chmod.mode_end);
        const std::string_view rest_of_script = raw.substr(chmod.mode_end);
        bool exempted = false;
        for (const RegexCaptures& tmp : assignment.captures_all(raw.substr(0, chmod.start))) {
            const std::string name(tmp.name("name")->text);
            const Regex named(R"(["']?\$(?:\{)" + name + R"(\}|)" + name + R"()["']?)");
            const Regex removed(R"((?s)\brm\b[^;&|]*\$(?:\{)" + name + R"(\}|)" + name + R"(\b))");
            if (named.is_match(rest_of_line) && removed.is_match(rest_of_script)) exempted = true;
        }
        exempt.push_back(exempted);
    }
    return exempt;
}

const FastPathPair kMktempExemptionPair(
    "MktempExemption", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{
            "D=$(mktemp -d) ", "E=\"$(mktemp -d -p /tmp)\" ", "chmod 777 ", "chmod a+rwx ", "$D ", "${D} ", "\"$E\" ",
            "rm -rf "};
    },
    [](std::string_view raw) { return mktemp_exempt_chmods(raw, chmod_matches(raw)); },
    [](std::string_view raw) { return mktemp_exempt_chmods_by_patterns(raw, chmod_matches(raw)); });

void add_run_chmod_findings(const Instruction& run, std::string_view source, std::vector<Finding>& findings) {
    if (!contains(run.raw, "chmod")) return;
    const std::vector<ChmodMatch> chmods = chmod_matches(run.raw);
    const std::vector<bool> exempt = mktemp_exempt_chmods(run.raw, chmods);
    SpanLocator locator(source, run.span);
    for (std::size_t k = 0; k < chmods.size(); ++k) {
        if (exempt[k]) continue;
        const ChmodMatch& chmod = chmods[k];
        const std::string mode(run.raw.substr(chmod.mode_start, chmod.mode_end - chmod.mode_start));
        findings.push_back(kDf034.finding(
            locator.span(chmod.mode_start, chmod.mode_end),
            "chmod " + mode + " grants world-writable permissions \u2014 overly permissive", kChmodGribe));
    }
}

// The value of a --chmod flag as it stands in the flag's source text (at the
// flag's start when escapes, quoting or a comment line inside it hide it; that
// guess ends at a character boundary of the flag text, never inside one).
// Flags come in source order, so one cursor locates all of them in one pass.
Span flag_value_span(std::string_view source, const Instruction& copy, const InstructionFlag& flag,
                     RawSpanCursor& cursor) {
    const std::string_view flag_text = span_text(source, flag.span);
    const std::size_t found = flag_text.find(*flag.value);
    const std::size_t start = found == std::string_view::npos ? 0 : found;
    const std::size_t end = found == std::string_view::npos ? floor_char_boundary(flag_text, flag.value->size())
                                                            : found + flag.value->size();
    const std::uint64_t flag_start = flag.span.start_offset - copy.span.start_offset;
    return cursor.span(flag_start + start, flag_start + end);
}

void add_copy_chmod_findings(const Instruction& copy, std::string_view source, std::vector<Finding>& findings) {
    static const Regex world_writable(R"(^(?:0?777|(?:a|ugo|o)\+[rwxX]*w[rwxX]*)$)");
    RawSpanCursor cursor(source, copy);
    for (const InstructionFlag& flag : copy.flags) {
        if (flag.name != "chmod" || !flag.value || !world_writable.is_match(*flag.value)) continue;
        findings.push_back(kDf034.finding(
            flag_value_span(source, copy, flag, cursor),
            "COPY --chmod=" + std::string(*flag.value) + " grants world-writable permissions \u2014 overly permissive",
            "COPY creates this path with world-writable permissions in the image. Use the minimum mode required by "
            "the runtime user."));
    }
}

}  // namespace

// DF034: world-writable modes set by chmod in a RUN or by COPY --chmod.
std::vector<Finding> check_df034(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "RUN") add_run_chmod_findings(instruction, source, findings);
    }
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "COPY") add_copy_chmod_findings(instruction, source, findings);
    }
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return findings;
}

}  // namespace kilnar
