#include "rules/analysis/builder_rejections.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <variant>

#include "parser/json_array.hpp"
#include "rules/analysis/exposed_ports.hpp"
#include "support/duration.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

// What a flag's value must be.
enum class FlagValue : std::uint8_t {
    Text,     // "--name=value", any value (empty included)
    Boolean,  // "--name", "--name=true" or "--name=false" in any letter case
    Any,      // with or without a value, any value
};

// Whether the builder takes the flag more than once.
enum class Repeats : std::uint8_t { No, Yes };

struct KnownFlag {
    std::string_view name;
    FlagValue value = FlagValue::Text;
    Repeats repeats = Repeats::No;
};

// The flags each instruction takes. Newer ones are listed too: a false
// refusal fails a build that works, a missed one only defers the error to
// the builder. Where the value kind or repetition of a flag differs between
// builder releases, the most lenient one is listed.
constexpr KnownFlag kFromFlags[] = {{"platform"}};
constexpr KnownFlag kCopyFlags[] = {
    {"from"},
    {"chown"},
    {"chmod"},
    {"link", FlagValue::Boolean},
    {"parents", FlagValue::Boolean},
    {"exclude", FlagValue::Text, Repeats::Yes},
};
constexpr KnownFlag kAddFlags[] = {
    {"chown"},
    {"chmod"},
    {"link", FlagValue::Boolean},
    {"keep-git-dir", FlagValue::Boolean},
    {"checksum"},
    {"unpack", FlagValue::Any},
    {"parents", FlagValue::Boolean},
    {"exclude", FlagValue::Text, Repeats::Yes},
};
constexpr KnownFlag kRunFlags[] = {
    {"mount", FlagValue::Text, Repeats::Yes},
    {"network"},
    {"security"},
    {"device", FlagValue::Text, Repeats::Yes},
};
constexpr KnownFlag kHealthcheckFlags[] = {
    {"interval"}, {"timeout"}, {"start-period"}, {"start-interval"}, {"retries"},
};

struct InstructionFlags {
    std::string_view keyword;
    std::span<const KnownFlag> flags;
};

// The instructions whose flags the builder reads; every flag of theirs not
// listed is refused. ARG, SHELL and STOPSIGNAL are absent: the builder drops
// their flags unread.
constexpr InstructionFlags kInstructionFlags[] = {
    {"ADD", kAddFlags}, {"CMD", {}},        {"COPY", kCopyFlags}, {"ENTRYPOINT", {}},
    {"ENV", {}},        {"EXPOSE", {}},     {"FROM", kFromFlags}, {"HEALTHCHECK", kHealthcheckFlags},
    {"LABEL", {}},      {"MAINTAINER", {}}, {"ONBUILD", {}},      {"RUN", kRunFlags},
    {"USER", {}},       {"VOLUME", {}},     {"WORKDIR", {}},
};

// A flag list fits the bit set that finds flags given twice.
static_assert(std::ranges::all_of(kInstructionFlags,
                                  [](const InstructionFlags& row) { return row.flags.size() <= 32; }));

// The shortest HEALTHCHECK duration other than 0 (which means the default).
constexpr std::int64_t kShortestInterval = 1'000'000;  // 1ms in nanoseconds

// The HEALTHCHECK flags that hold a duration, in the order the builder reads them.
constexpr std::string_view kDurationFlags[] = {"interval", "timeout", "start-period", "start-interval"};

// Known at build time only.

bool holds_variable(std::string_view text) { return text.find('$') != std::string_view::npos; }

// The arguments the builder sees after the flags, split at white space with
// quotes kept, as it splits most instructions: a lone "--" ends the flags
// and is dropped.
std::vector<std::string_view> argument_tokens(const Instruction& instruction) {
    std::vector<std::string_view> tokens = split_ascii_white_space(instruction.arguments_without_flags);
    if (!tokens.empty() && tokens.front() == "--") tokens.erase(tokens.begin());
    return tokens;
}

// The span of the word after the flags written as `token`, else the keyword's.
Span token_span(const Instruction& instruction, std::string_view token) {
    for (std::size_t i = instruction.flags.size(); i < instruction.words.size(); ++i) {
        if (instruction.words.raw(i) == token) return instruction.words[i].span;
    }
    return instruction.keyword_span;
}

// The checks of one instruction, in the order the builder makes them; each
// returns the first refusal.
class InstructionJudge {
public:
    InstructionJudge(const Instruction& instruction, std::vector<BuilderRejection>& out)
        : instruction_(instruction), keyword_(instruction.keyword), out_(out) {}

    void judge();

private:
    using Verdict = std::optional<BuilderRejection>;

    static Verdict refuse(const Span& span, std::string message) { return BuilderRejection{span, std::move(message)}; }

    Verdict flags() const;
    Verdict copy_or_add() const;
    Verdict from() const;
    Verdict healthcheck() const;
    Verdict healthcheck_values() const;
    Verdict expose() const;
    Verdict volume() const;
    Verdict arg_names() const;
    Verdict pairs() const;

    const Instruction& instruction_;
    std::string_view keyword_;
    std::vector<BuilderRejection>& out_;
};

// The flags the builder takes on `keyword`; null when it drops them unread.
const InstructionFlags* flags_of(std::string_view keyword) {
    const auto row = std::find_if(std::begin(kInstructionFlags), std::end(kInstructionFlags),
                                  [keyword](const InstructionFlags& r) { return r.keyword == keyword; });
    return row == std::end(kInstructionFlags) ? nullptr : &*row;
}

void InstructionJudge::judge() {
    // Without arguments or with broken JSON the parser has already spoken.
    if (trim_ascii_white_space(instruction_.arguments).empty() || instruction_.exec_form.is_invalid_json()) return;
    // A quoted flag word is an argument to the builder, so its words are not
    // the parser's: not judged.
    for (const InstructionFlag& flag : instruction_.flags) {
        if (!flag.raw.starts_with("--")) return;
    }
    Verdict verdict;
    if (keyword_ == "COPY" || keyword_ == "ADD") {
        verdict = copy_or_add();
    } else if (keyword_ == "FROM") {
        verdict = from();
    } else if (keyword_ == "HEALTHCHECK") {
        verdict = healthcheck();
    } else if (keyword_ == "ARG") {
        verdict = arg_names();
    } else if (keyword_ == "ENV" || keyword_ == "LABEL") {
        verdict = pairs();
    } else {
        verdict = flags();
        if (!verdict && keyword_ == "EXPOSE") verdict = expose();
        if (!verdict && keyword_ == "VOLUME") verdict = volume();
    }
    if (verdict) out_.push_back(std::move(*verdict));
}

InstructionJudge::Verdict InstructionJudge::flags() const {
    const InstructionFlags* row = flags_of(keyword_);
    if (row == nullptr) return std::nullopt;
    const std::span<const KnownFlag> known = row->flags;
    std::uint32_t seen = 0;  // a bit per known flag
    for (std::size_t i = 0; i < instruction_.flags.size(); ++i) {
        const InstructionFlag& flag = instruction_.flags[i];
        // The name as written (the parser lower-cases it): the builder
        // matches it in its own case. Flags are the leading words.
        const std::string_view written = instruction_.words.value(i).substr(2);
        const std::string_view name = written.substr(0, written.find('='));
        const auto match =
            std::find_if(known.begin(), known.end(), [name](const KnownFlag& k) { return k.name == name; });
        if (match == known.end()) return refuse(flag.span, fmt::format("unknown {} flag --{}", keyword_, name));
        const std::uint32_t bit = std::uint32_t{1} << (match - known.begin());
        if (match->repeats == Repeats::No && (seen & bit) != 0) {
            return refuse(flag.span, fmt::format("{} flag --{} is given more than once", keyword_, name));
        }
        seen |= bit;
        if (match->value == FlagValue::Text && !flag.value) {
            return refuse(flag.span, fmt::format("{} flag --{} requires a value", keyword_, name));
        }
        if (match->value != FlagValue::Boolean || !flag.value || holds_variable(*flag.value)) continue;
        if (flag.value->empty()) {
            return refuse(flag.span, fmt::format("{} flag --{} requires a value after '='", keyword_, name));
        }
        if (!ascii_iequals(*flag.value, "true") && !ascii_iequals(*flag.value, "false")) {
            return refuse(flag.span,
                          fmt::format("{} flag --{} takes true or false, not '{}'", keyword_, name, *flag.value));
        }
    }
    return std::nullopt;
}

InstructionJudge::Verdict InstructionJudge::copy_or_add() const {
    const std::vector<std::string_view> tokens = argument_tokens(instruction_);
    const std::size_t count = instruction_.exec_form.is_json() ? instruction_.exec_form.json.size() : tokens.size();
    if (count < 2) {
        return refuse(instruction_.keyword_span,
                      fmt::format("{} requires at least two arguments \u2014 a source and a destination", keyword_));
    }
    if (Verdict verdict = flags()) return verdict;
    // A here-document operator as the last word: the builder takes it for
    // the destination.
    if (instruction_.exec_form.is_shell() && !tokens.empty()) {
        const std::string_view last = tokens.back();
        const std::size_t digits = std::min(last.find_first_not_of("0123456789"), last.size());
        if (last.substr(digits).starts_with("<<") && !last.substr(digits).starts_with("<<<")) {
            const Span span = token_span(instruction_, last);
            const bool is_heredoc =
                std::any_of(instruction_.heredocs.begin(), instruction_.heredocs.end(),
                            [&](const Heredoc& h) { return h.operator_span.start_offset == span.start_offset; });
            if (is_heredoc) {
                return refuse(span, fmt::format("{} cannot take a here-document as its destination", keyword_));
            }
        }
    }
    return std::nullopt;
}

// A stage name the builder accepts, compared in lower case: a letter, then
// letters, digits, '-', '_' and '.'.
bool is_valid_stage_name(std::string_view name) {
    if (name.empty() || !is_ascii_letter(name.front())) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return is_ascii_alphanumeric(c) || c == '-' || c == '_' || c == '.'; });
}

InstructionJudge::Verdict InstructionJudge::from() const {
    const std::vector<std::string_view> tokens = argument_tokens(instruction_);
    if (tokens.size() == 3 && ascii_iequals(tokens[1], "as")) {
        const std::string_view name = tokens[2];
        if (!holds_variable(name) && !is_valid_stage_name(name)) {
            return refuse(token_span(instruction_, name),
                          fmt::format("invalid build stage name '{}' \u2014 a name starts with a letter and holds "
                                      "only letters, digits, '-', '_' and '.'",
                                      name));
        }
    } else if (tokens.size() != 1) {
        return refuse(instruction_.keyword_span,
                      "FROM requires either one or three arguments \u2014 an image, or an image, AS and a name");
    }
    return flags();
}

// Whether `text` is a JSON array with no element.
bool is_empty_json_array(std::string_view text) {
    if (!text.starts_with('[')) return false;
    const auto array = read_json_string_array(text);
    return array && array->empty();
}

InstructionJudge::Verdict InstructionJudge::healthcheck() const {
    // The type is the first word; the rest is the command, as the builder cuts it.
    std::string_view rest = instruction_.arguments_without_flags;
    const std::size_t type_end = std::min(rest.find_first_of(" \t"), rest.size());
    const std::string_view type = rest.substr(0, type_end);
    rest = trim_ascii_white_space(rest.substr(type_end));
    if (type.empty()) return refuse(instruction_.keyword_span, "HEALTHCHECK requires a type \u2014 CMD or NONE");
    // NONE reads no flags at all.
    if (ascii_iequals(type, "NONE")) {
        if (rest.empty()) return std::nullopt;
        return refuse(instruction_.keyword_span, "HEALTHCHECK NONE takes no arguments");
    }
    if (Verdict verdict = flags()) return verdict;
    if (!ascii_iequals(type, "CMD")) {
        return refuse(token_span(instruction_, type),
                      fmt::format("unknown HEALTHCHECK type '{}' \u2014 use CMD or NONE", ascii_upper(type)));
    }
    if (rest.empty() || is_empty_json_array(rest)) {
        return refuse(instruction_.keyword_span, "HEALTHCHECK CMD requires a command");
    }
    return healthcheck_values();
}

// The flag named `name`, given at most once (a repeat is refused first).
const InstructionFlag* flag_named(const Instruction& instruction, std::string_view name) {
    for (const InstructionFlag& flag : instruction.flags) {
        if (flag.name == name) return &flag;
    }
    return nullptr;
}

InstructionJudge::Verdict InstructionJudge::healthcheck_values() const {
    for (const std::string_view name : kDurationFlags) {
        const InstructionFlag* flag = flag_named(instruction_, name);
        // An empty value means the default, as 0 does.
        if (flag == nullptr || !flag->value || flag->value->empty() || holds_variable(*flag->value)) continue;
        const std::string_view value = *flag->value;
        const auto duration = parse_duration(value);
        if (const auto* error = std::get_if<DurationError>(&duration)) {
            const std::string_view why = *error == DurationError::MissingUnit   ? "has no unit"
                                         : *error == DurationError::UnknownUnit ? "has an unknown unit"
                                                                                : "is not a duration";
            return refuse(flag->span, fmt::format("HEALTHCHECK --{} value '{}' {} \u2014 write it like 30s, 1m30s "
                                                  "or 500ms",
                                                  name, value, why));
        }
        const std::int64_t nanoseconds = std::get<std::int64_t>(duration);
        if (nanoseconds != 0 && nanoseconds < kShortestInterval) {
            return refuse(flag->span, fmt::format("HEALTHCHECK --{} value '{}' is less than 1ms \u2014 only 0 "
                                                  "stands for the default",
                                                  name, value));
        }
    }
    const InstructionFlag* retries = flag_named(instruction_, "retries");
    if (retries == nullptr || !retries->value || retries->value->empty() || holds_variable(*retries->value)) {
        return std::nullopt;
    }
    const std::string_view value = *retries->value;
    std::string_view digits = value;
    const bool negative = digits.starts_with('-');
    if (digits.starts_with('-') || digits.starts_with('+')) digits.remove_prefix(1);
    std::int64_t number = 0;
    bool whole = !digits.empty();
    for (char c : digits) {
        whole = whole && is_ascii_digit(c);
        if (!whole) break;
        number = number * 10 + (c - '0');
        // The builder reads a signed 32-bit number.
        if (number > std::int64_t{std::numeric_limits<std::int32_t>::max()} + (negative ? 1 : 0)) whole = false;
    }
    if (!whole) {
        return refuse(retries->span,
                      fmt::format("HEALTHCHECK --retries value '{}' is not a 32-bit whole number", value));
    }
    if (negative && number != 0) {
        return refuse(retries->span, fmt::format("HEALTHCHECK --retries value '{}' cannot be negative", value));
    }
    return std::nullopt;
}

InstructionJudge::Verdict InstructionJudge::expose() const {
    const WordList& words = instruction_.words;
    for (std::size_t i = instruction_.flags.size(); i < words.size(); ++i) {
        const std::string_view value = words.value(i);
        // Known at build time only; a quoted blank splits the word there.
        if (holds_variable(words.raw(i)) || value.find_first_of(" \t") != std::string_view::npos) continue;
        const ExposedPort port = read_exposed_port(value);
        if (port.maps_host) {
            out_.push_back({words[i].span,
                            fmt::format("EXPOSE should not define an IP address or host port, found '{}' \u2014 the "
                                        "builder ignores it",
                                        value),
                            false});
        }
        switch (port.fault) {
            case PortFault::None: break;
            case PortFault::NoPort: return refuse(words[i].span, fmt::format("EXPOSE '{}' names no port", value));
            case PortFault::InvalidPort:
                // A plain number above 65535 is left to the port-range rule.
                if (!port.maps_host && out_of_range_port(value)) break;
                return refuse(words[i].span, fmt::format("invalid EXPOSE port '{}'", port.port));
            case PortFault::InvalidProtocol:
                return refuse(words[i].span,
                              fmt::format("invalid EXPOSE protocol '{}' \u2014 use tcp, udp or sctp", port.protocol));
        }
    }
    return std::nullopt;
}

InstructionJudge::Verdict InstructionJudge::volume() const {
    constexpr std::string_view kMessage = "VOLUME path cannot be an empty string";
    if (instruction_.exec_form.is_json()) {
        for (const std::string_view path : instruction_.exec_form.json) {
            if (trim_ascii_white_space(path).empty()) return refuse(instruction_.keyword_span, std::string(kMessage));
        }
        return std::nullopt;
    }
    const WordList& words = instruction_.words;
    for (std::size_t i = instruction_.flags.size(); i < words.size(); ++i) {
        if (words.value(i).empty() && !holds_variable(words.raw(i))) {
            return refuse(words[i].span, std::string(kMessage));
        }
    }
    return std::nullopt;
}

// The first word after the flags whose name (before the first '=') is
// blank as written.
std::optional<std::size_t> blank_name(const Instruction& instruction) {
    for (std::size_t i = instruction.flags.size(); i < instruction.words.size(); ++i) {
        if (instruction.words.raw(i).starts_with('=')) return i;
    }
    return std::nullopt;
}

InstructionJudge::Verdict InstructionJudge::arg_names() const {
    // The builder drops the flags of ARG unread.
    if (const auto blank = blank_name(instruction_)) {
        return refuse(instruction_.words[*blank].span, "ARG names cannot be blank");
    }
    return std::nullopt;
}

InstructionJudge::Verdict InstructionJudge::pairs() const {
    const WordList& words = instruction_.words;
    const std::size_t first = instruction_.flags.size();
    if (first < words.size()) {
        if (words.raw(first).find('=') == std::string_view::npos) {
            // The legacy form "NAME VALUE": a name alone has no value.
            if (argument_tokens(instruction_).size() < 2) {
                return refuse(instruction_.keyword_span,
                              fmt::format("{} must have two arguments \u2014 a name and a value", keyword_));
            }
        } else {
            for (std::size_t i = first; i < words.size(); ++i) {
                if (words.raw(i).find('=') != std::string_view::npos) continue;
                return refuse(words[i].span,
                              fmt::format("{} word '{}' must be of the form name=value", keyword_, words.raw(i)));
            }
        }
    }
    if (Verdict verdict = flags()) return verdict;
    if (words.size() > first && words.raw(first).find('=') != std::string_view::npos) {
        if (const auto blank = blank_name(instruction_)) {
            return refuse(words[*blank].span, fmt::format("{} names cannot be blank", keyword_));
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<BuilderRejection> builder_rejections(const std::vector<Instruction>& instructions) {
    std::vector<BuilderRejection> rejections;
    for (const Instruction& instruction : instructions) InstructionJudge(instruction, rejections).judge();
    return rejections;
}

}  // namespace kilnar
