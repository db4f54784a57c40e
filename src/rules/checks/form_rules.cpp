// Instruction form checks: shell forms, deprecated and forbidden instructions,
// keyword casing, legacy ENV/LABEL syntax, EXPOSE ports and protocols, label keys.
#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "rules/analysis/env_assignments.hpp"
#include "rules/analysis/exposed_ports.hpp"
#include "rules/analysis/fix_edits.hpp"
#include "rules/analysis/instruction_index.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf018 = catalogue_row("DF018");
constexpr const Rule& kDf019 = catalogue_row("DF019");
constexpr const Rule& kDf025 = catalogue_row("DF025");
constexpr const Rule& kDf040 = catalogue_row("DF040");
constexpr const Rule& kDf068 = catalogue_row("DF068");
constexpr const Rule& kDf076 = catalogue_row("DF076");
constexpr const Rule& kDf078 = catalogue_row("DF078");
constexpr const Rule& kDf082 = catalogue_row("DF082");
constexpr const Rule& kDf088 = catalogue_row("DF088");

// Only the first character decides: "[not json" counts as exec form.
bool is_shell_form(const Instruction& instruction) { return !trim_white_space(instruction.arguments).starts_with("["); }

// A byte that a shell leaves alone in a word: no quoting, expansion,
// globbing, redirection or separator.
bool is_plain_word_byte(char c) {
    return is_ascii_alphanumeric(c) || std::string_view("_./:=@%+,-").find(c) != std::string_view::npos;
}

// The exec form of a shell form made of plain words on one line, which runs
// the same program with the same arguments without the shell around it.
// None for anything a shell would interpret.
std::optional<FixEdit> exec_form_edit(std::string_view source, const Instruction& instruction) {
    const std::string_view written = span_text(source, instruction.arguments_span);
    const std::vector<std::string_view> words = split_white_space(written);
    if (words.empty() || written.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    std::string form = "[";
    for (const std::string_view word : words) {
        if (!std::all_of(word.begin(), word.end(), is_plain_word_byte)) return std::nullopt;
        if (form.size() > 1) form += ", ";
        form += '"';
        form += word;
        form += '"';
    }
    form += ']';
    const std::string_view trimmed = trim_ascii_white_space(written);
    const std::uint64_t start = instruction.arguments_span.start_offset + (trimmed.data() - written.data());
    return FixEdit{start, start + trimmed.size(), std::move(form)};
}

std::vector<Finding> shell_form_findings(const std::vector<Instruction>& instructions, std::string_view source,
                                         std::string_view keyword, const Rule& rule, const CompactText& message,
                                         const CompactText& gribe) {
    std::vector<Finding> findings;
    for (const Instruction* instruction : instructions_with_keyword(instructions, keyword)) {
        if (is_shell_form(*instruction)) {
            Finding finding = rule.finding_at_line(instruction->line, message, gribe);
            if (std::optional<FixEdit> edit = exec_form_edit(source, *instruction)) {
                // Unsafe: beside an ENTRYPOINT, here or in the base image,
                // the arguments change, and an ENTRYPOINT in exec form
                // takes CMD's arguments, which its shell form ignores.
                finding = std::move(finding).with_fix(unsafe_fix("Use the exec form", {std::move(*edit)}));
            }
            findings.push_back(std::move(finding));
        }
    }
    return findings;
}

enum class KeywordCase { Upper, Lower, Mixed };

KeywordCase keyword_case(std::string_view keyword) {
    bool upper = false;
    bool lower = false;
    for (char c : keyword) {
        upper = upper || (c >= 'A' && c <= 'Z');
        lower = lower || (c >= 'a' && c <= 'z');
    }
    if (upper && lower) return KeywordCase::Mixed;
    return lower ? KeywordCase::Lower : KeywordCase::Upper;
}

// Docker reserves these for its own labels.
constexpr std::string_view kReservedLabelNamespaces[] = {"com.docker.", "io.docker.", "org.dockerproject."};

// Shared schemas whose keys are written with hyphens: `_` there misses the key.
constexpr std::string_view kHyphenatedLabelSchemas[] = {"org.opencontainers.", "org.label-schema."};

bool is_lower_letter(char c) { return c >= 'a' && c <= 'z'; }

bool is_key_separator(char c) { return c == '.' || c == '-' || c == '_'; }

// The length of a key's reverse-DNS domain ("com.redhat." of
// "com.redhat.license_terms"): a top-level label of letters and one more
// label, with a name after them; zero for any other key.
std::size_t reverse_dns_domain_length(std::string_view key) {
    const std::size_t top = key.find('.');
    if (top == 0 || top == std::string_view::npos) return 0;
    if (!std::all_of(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(top), is_lower_letter)) return 0;
    const std::size_t vendor = key.find('.', top + 1);
    if (vendor == std::string_view::npos || vendor == top + 1 || vendor + 1 == key.size()) return 0;
    return vendor + 1;
}

// What is wrong with a label key, or nothing. Vendors name their own keys
// with `_` below their domain (Red Hat's tools read
// `com.redhat.license_terms`), so there it is a separator like "-".
std::optional<std::string_view> label_key_problem(std::string_view key) {
    if (key.empty()) return "is empty";
    for (const std::string_view reserved : kReservedLabelNamespaces) {
        if (key.starts_with(reserved)) return "uses a namespace Docker reserves";
    }
    const bool shared_schema = std::any_of(std::begin(kHyphenatedLabelSchemas), std::end(kHyphenatedLabelSchemas),
                                           [key](std::string_view schema) { return key.starts_with(schema); });
    const std::size_t vendor_name = shared_schema ? 0 : reverse_dns_domain_length(key);
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        const bool allowed = is_lower_letter(c) || is_ascii_digit(c) || c == '.' || c == '-' ||
                             (c == '_' && vendor_name != 0 && i >= vendor_name);
        if (!allowed) return "may hold only lower-case letters, digits, periods and hyphens";
    }
    if (!is_lower_letter(key.front())) return "must begin with a lower-case letter";
    if (!is_lower_letter(key.back()) && !is_ascii_digit(key.back())) {
        return "must end with a lower-case letter or a digit";
    }
    for (std::size_t i = 1; i < key.size(); ++i) {
        if (is_key_separator(key[i]) && is_key_separator(key[i - 1])) {
            return "must not hold two periods or hyphens in a row";
        }
    }
    return std::nullopt;
}

}  // namespace

// DF018: shell-form ENTRYPOINT.
std::vector<Finding> check_df018(const std::vector<Instruction>& instructions, std::string_view source) {
    return shell_form_findings(
        instructions, source, "ENTRYPOINT", kDf018, "ENTRYPOINT in shell form prevents signal propagation",
        "Shell-form ENTRYPOINT means your app runs as a child of /bin/sh. When Kubernetes sends SIGTERM, your app "
        "doesn't get it \u2014 /bin/sh does, and /bin/sh doesn't care. Use exec form: ENTRYPOINT [\"cmd\", \"arg\"].");
}

// DF025: shell-form CMD (ENTRYPOINT is left to DF018).
std::vector<Finding> check_df025(const std::vector<Instruction>& instructions, std::string_view source) {
    return shell_form_findings(
        instructions, source, "CMD", kDf025, "CMD in shell form \u2014 prefer exec form [\"executable\", \"arg\"]",
        "Shell-form CMD wraps your process in /bin/sh -c, which means PID 1 is the shell, not your app. Signal "
        "handling breaks, graceful shutdown breaks, and your ops team breaks (emotionally). Use exec form.");
}

// DF019: the deprecated MAINTAINER.
std::vector<Finding> check_df019(const std::vector<Instruction>& instructions, std::string_view) {
    std::vector<Finding> findings;
    for (const Instruction* instruction : instructions_with_keyword(instructions, "MAINTAINER")) {
        findings.push_back(kDf019.finding_at_line(
            instruction->line, "MAINTAINER is deprecated",
            "MAINTAINER has been deprecated since Docker 1.13. That was 2017. Your Dockerfile is old enough to be in "
            "middle school. Use LABEL maintainer=\"...\" like the rest of us."));
    }
    return findings;
}

// DF068: FROM, ONBUILD and MAINTAINER as ONBUILD triggers.
std::vector<Finding> check_df068(const std::vector<Instruction>& instructions, std::string_view) {
    std::vector<Finding> findings;
    for (const Instruction* instruction : instructions_with_keyword(instructions, "ONBUILD")) {
        const std::vector<std::string_view> words = split_white_space(instruction->arguments);
        if (words.empty()) continue;
        const std::string trigger = to_upper_unicode(words.front());
        if (trigger != "FROM" && trigger != "ONBUILD" && trigger != "MAINTAINER") continue;
        findings.push_back(kDf068.finding_at_line(
            instruction->line,
            fmt::format("ONBUILD {0} is forbidden \u2014 {0} cannot be used as an ONBUILD trigger", trigger),
            fmt::format("ONBUILD {} is explicitly prohibited by Docker. FROM would create a recursive inheritance "
                        "loop, ONBUILD ONBUILD is a depth-2 trap nobody asked for, and MAINTAINER is deprecated "
                        "everywhere, including here. This fails at build time.",
                        trigger)));
    }
    return findings;
}

// DF076: keyword casing. The first keyword that is not mixed sets the file's
// style; mixed keywords are reported but set nothing.
std::vector<Finding> check_df076(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    std::optional<KeywordCase> file_case;
    // A fix writes the keyword in the file's case: that of its first keyword
    // that is not mixed, upper case when there is none.
    KeywordCase fixed_case = KeywordCase::Upper;
    for (const Instruction& instruction : instructions) {
        const KeywordCase this_case = keyword_case(span_text(source, instruction.keyword_span));
        if (this_case != KeywordCase::Mixed) {
            fixed_case = this_case;
            break;
        }
    }
    for (const Instruction& instruction : instructions) {
        const std::string_view written = span_text(source, instruction.keyword_span);
        const KeywordCase this_case = keyword_case(written);
        std::optional<Finding> finding;
        if (this_case == KeywordCase::Mixed) {
            finding = kDf076.finding(
                instruction.keyword_span, fmt::format("Instruction '{}' uses mixed casing", written),
                "Pick all-uppercase or all-lowercase Dockerfile instructions so the file stops shouting in two "
                "dialects.");
        } else if (!file_case) {
            file_case = this_case;
        } else if (this_case != *file_case) {
            finding = kDf076.finding(
                instruction.keyword_span,
                fmt::format("Instruction '{}' does not match the file's instruction casing", written),
                "Your Dockerfile switches typography halfway through the build. Pick one instruction casing and "
                "commit to it.");
        }
        if (!finding) continue;
        std::string keyword = fixed_case == KeywordCase::Lower ? ascii_lower(written) : ascii_upper(written);
        const std::string title = fmt::format("Write {}", keyword);
        findings.push_back(
            std::move(*finding).with_fix(safe_fix(title, {replacement(instruction.keyword_span, std::move(keyword))})));
    }
    return findings;
}

// DF082: legacy "ENV key value" / "LABEL key value"; only the first word decides.
std::vector<Finding> check_df082(const std::vector<Instruction>& instructions, std::string_view) {
    std::vector<Finding> findings;
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword != "ENV" && instruction.keyword != "LABEL") continue;
        if (instruction.words.size() < 2 || contains(instruction.words.front().value, "=")) continue;
        findings.push_back(kDf082.finding(
            instruction.words.front().span,
            fmt::format("{} uses legacy space-separated key/value syntax", instruction.keyword),
            "Space-separated ENV and LABEL values are vintage Dockerfile syntax. Use key=value before it starts "
            "growing sideburns."));
    }
    return findings;
}

// DF040: EXPOSE ports above 65535, one finding per offending word.
std::vector<Finding> check_df040(const std::vector<Instruction>& instructions, std::string_view) {
    std::vector<Finding> findings;
    for (const Instruction* instruction : instructions_with_keyword(instructions, "EXPOSE")) {
        for (std::string_view word : split_white_space(instruction->arguments)) {
            const std::optional<std::string_view> port = out_of_range_port(word);
            if (!port) continue;
            findings.push_back(kDf040.finding_at_line(
                instruction->line, fmt::format("EXPOSE port {} is out of valid range (0-65535)", *port),
                fmt::format("Port {}? That's not a port, that's a zip code. Valid UNIX ports are 0-65535. Pick a real "
                            "one.",
                            *port)));
        }
    }
    return findings;
}

// DF078: upper-case letters in an EXPOSE protocol (the text after the last "/").
std::vector<Finding> check_df078(const std::vector<Instruction>& instructions, std::string_view) {
    std::vector<Finding> findings;
    for (const Instruction* instruction : instructions_with_keyword(instructions, "EXPOSE")) {
        const WordList& words = instruction->words;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const std::string_view value = words.value(i);
            const std::size_t slash = value.rfind('/');
            if (slash == std::string::npos) continue;
            const std::string_view protocol = value.substr(slash + 1);
            if (protocol == ascii_lower(protocol)) continue;
            Finding finding =
                kDf078.finding(words[i].span, fmt::format("EXPOSE protocol '{}' should be lowercase", protocol),
                               "TCP and UDP are protocols, not acronyms in a ransom note. Use lowercase in EXPOSE.");
            // A word written as its value (no quotes or escapes) is rewritten whole.
            if (words.raw(i) == value) {
                finding = std::move(finding).with_fix(safe_fix(
                    "Write the protocol in lower case",
                    {replacement(words[i].span, std::string(value.substr(0, slash + 1)) + ascii_lower(protocol))}));
            }
            findings.push_back(std::move(finding));
        }
    }
    return findings;
}

// DF088: a LABEL key outside Docker's key format; keys with variables are
// left alone, their value unknown here.
std::vector<Finding> check_df088(const std::vector<Instruction>& instructions, std::string_view) {
    std::vector<Finding> findings;
    for (const Instruction* label : instructions_with_keyword(instructions, "LABEL")) {
        for (const EnvAssignment& pair : env_assignments(label->words)) {
            if (contains(pair.key, "$")) continue;
            const auto problem = label_key_problem(pair.key);
            if (!problem) continue;
            findings.push_back(kDf088.finding(
                pair.span, fmt::format("Label key '{}' {}", pair.key, *problem),
                "Label readers look keys up letter for letter. Version, version and VERSION are three different "
                "labels, and only one of them is the one the registry was told to find."));
        }
    }
    return findings;
}

}  // namespace kilnar
