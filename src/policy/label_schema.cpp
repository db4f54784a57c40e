// DF074: required image labels, their value formats and the strict schema.
#include "policy/label_schema.hpp"

#include <fmt/format.h>

#include <optional>

#include "policy/rfc3339.hpp"
#include "policy/semver.hpp"
#include "policy/spdx_expression.hpp"
#include "rules/catalogue.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

// The catalogue row whose finding_at_line builds every DF074 finding below.
constexpr const Rule& kDf074 = catalogue_row("DF074");

constexpr std::string_view kMissingGribe =
    "The image arrived without the metadata needed to identify, trace, or govern it.";
constexpr std::string_view kMalformedGribe =
    "A required label exists, but its value is decorative rather than machine-usable.";
constexpr std::string_view kStrictGribe = "Strict labels means the schema is the guest list. This label is not on it.";

constexpr std::string_view kRegexPrefix = "regex:";

// `lower_format` must already be lower case. An unknown name returns false rather than failing
// loudly.
bool passes_named_format(std::string_view value, std::string_view lower_format) {
    static const Regex url(R"(^[A-Za-z][A-Za-z0-9+.-]*://[^\s]+$)");
    // 7 to 64 hexadecimal digits, in either case.
    static const Regex hash(R"(^[0-9a-fA-F]{7,64}$)");
    static const Regex email(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)");
    // Blank-only values such as "  " fail, since trimming leaves nothing.
    if (lower_format == "text") return !trim_white_space(value).empty();
    if (lower_format == "url") return url.is_match(value);
    if (lower_format == "hash") return hash.is_match(value);
    if (lower_format == "email") return email.is_match(value);
    if (lower_format == "spdx") return is_valid_spdx_expression(value);
    if (lower_format == "semver") {
        while (value.starts_with('v')) value.remove_prefix(1);
        return is_valid_semver(value);
    }
    if (lower_format == "rfc3339") return is_valid_rfc3339_date_time(value);
    return false;
}

// One required label's format, read once: a named format, or a user pattern
// compiled once for every value it is tested against.
class LabelFormat {
public:
    // The prefix test runs on the format as written, so only lower-case "regex:" compiles a
    // pattern. "REGEX:x" lowers to "regex:x", which is no named format, so it accepts nothing. A
    // pattern that fails to compile leaves `pattern_` empty.
    explicit LabelFormat(std::string_view format) : lower_(ascii_lower(format)) {
        if (format.starts_with(kRegexPrefix)) {
            if (auto compiled = UserPattern::compile(format.substr(kRegexPrefix.size())))
                pattern_ = std::move(*compiled);
        }
    }

    bool accepts(std::string_view value) const {
        // Values with "$" hold unexpanded variable references, so only `text` can pass them:
        // "${VERSION}" fails semver.
        if (contains(value, "$")) return lower_ == "text";
        if (is_named(lower_)) return passes_named_format(value, lower_);
        // Reached only for non-named formats, so an empty format or a bad pattern yields false.
        return pattern_ && pattern_->is_match(value);
    }

private:
    static bool is_named(std::string_view lower) {
        for (std::string_view name : {"text", "url", "hash", "spdx", "email", "semver", "rfc3339"}) {
            if (lower == name) return true;
        }
        return false;
    }

    std::string lower_;
    std::optional<UserPattern> pattern_;
};

// The pairs one LABEL instruction sets, in word order.
void collect_label_pairs(const Instruction& label, std::map<std::string, CollectedLabel>& labels) {
    // Two forms are read. When there are two or more words and the first has no "=", the first
    // word is the key and the second the value; any further words are ignored.
    const WordList& words = label.words;
    if (words.size() >= 2 && !contains(words[0].value, "=")) {
        labels.insert_or_assign(std::string(words[0].value), CollectedLabel{std::string(words[1].value), label.line});
        return;
    }
    // Otherwise each word is split at its first "=", so "a=b=c" sets key "a" to "b=c". Words
    // without "=" are skipped.
    for (const ArgumentWord& word : words) {
        const std::size_t equals = word.value.find('=');
        if (equals == std::string::npos) continue;
        // insert_or_assign lets a later LABEL of the same key win, taking its line too.
        labels.insert_or_assign(std::string(word.value.substr(0, equals)),
                                CollectedLabel{std::string(word.value.substr(equals + 1)), label.line});
    }
}

}  // namespace

FinalStageLabels collect_final_stage_labels(const std::vector<Instruction>& instructions) {
    FinalStageLabels result;
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") {
            // A FROM discards the labels gathered so far, so only those after the last FROM
            // survive.
            result.labels.clear();
            result.last_from_line = instruction.line;
        } else if (instruction.keyword == "LABEL") {
            collect_label_pairs(instruction, result.labels);
        }
    }
    return result;
}

bool label_matches_format(std::string_view value, std::string_view format) {
    // The format, and any user pattern, is rebuilt on every call.
    return LabelFormat(format).accepts(value);
}

// DF074: the final stage's labels against the required schema.
std::vector<Finding> check_label_schema(const std::vector<Instruction>& instructions, const LintOptions& options) {
    const FinalStageLabels collected = collect_final_stage_labels(instructions);
    std::vector<Finding> findings;
    for (const auto& [name, format] : options.required_labels) {
        const auto label = collected.labels.find(name);
        if (label == collected.labels.end()) {
            findings.push_back(kDf074.finding_at_line(
                collected.last_from_line, fmt::format("Required image label '{}' is missing", name), kMissingGribe));
        } else if (!LabelFormat(format).accepts(label->second.value)) {
            findings.push_back(
                kDf074.finding_at_line(label->second.line,
                                       fmt::format("Image label '{}' value '{}' does not match format '{}'", name,
                                                   label->second.value, format),
                                       kMalformedGribe));
        }
    }
    if (options.strict_labels) {
        for (const auto& [key, label] : collected.labels) {
            // Required labels are never reported as not allowed here, whatever their format result
            // above.
            if (options.required_labels.contains(key)) continue;
            findings.push_back(kDf074.finding_at_line(
                label.line, fmt::format("Image label '{}' is not allowed by the strict schema", key), kStrictGribe));
        }
    }
    return findings;
}

}  // namespace kilnar
