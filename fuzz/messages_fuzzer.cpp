// Reads its input as a message override file (`messages.yaml`) the way a run
// does, from a file, against the rule catalogue. Asserts:
// - a refused file fails with a message of one of the three documented forms
//   (unreadable, invalid YAML with the reader's message as cause, or a
//   validation message naming the file);
// - an accepted file has version 1, upper-case catalogue identifiers, texts
//   that are not blank and whose every "{" opens a known placeholder, and
//   help texts that are http or https URLs;
// - merged into a set, every entry is found under any letter case;
// - the terminal and compact reports that show the overrides carry no
//   control character of the file (a repository's message file is as
//   untrusted as its Dockerfiles).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "../tests/run/report_invariants.hpp"
#include "fuzz_support.hpp"
#include "messages/message_files.hpp"
#include "output/line_reports.hpp"
#include "rules/catalogue.hpp"
#include "support/paths.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace {

using namespace kilnar;
using fuzzing::fail;

// Reports with overrides for this many rules are enough to reach every way
// an override is shown.
constexpr std::size_t kReportedRules = 8;

const KnownRuleIds& known_rules() {
    static const KnownRuleIds ids = [] {
        KnownRuleIds result;
        for (const Rule& rule : rule_catalogue()) result.emplace(rule.id);
        return result;
    }();
    return ids;
}

const std::filesystem::path& messages_path() {
    static const std::filesystem::path path = fuzzing::make_workspace("kilnar-messages-fuzzer") / "messages.yaml";
    return path;
}

void check_error(const Error& error, const std::string& shown) {
    const std::string& message = error.message();
    const bool wrapped = message == fmt::format("Failed to read message overrides from {}", shown) ||
                         message == fmt::format("Invalid message YAML in {}", shown);
    if (wrapped) {
        if (error.causes().empty() || error.causes().front().empty()) fail("error without its cause", message);
    } else if (!message.starts_with(shown + ": ") || message.size() == shown.size() + 2) {
        fail("error of no documented form", error.chain_text());
    }
}

void check_file(const MessageFile& file) {
    if (file.version != 1) fail("accepted version", std::to_string(file.version));
    for (const auto& [rule, override] : file.rules) {
        if (rule != ascii_upper(rule) || !known_rules().contains(rule)) fail("accepted rule key", rule);
        if (trim_white_space(override.message).empty()) fail("accepted blank message", rule);
        // Brace-free values leave no "{" behind when every one opened a known placeholder.
        const std::string expanded =
            expand_message_placeholders(override.message, rule, "WARN", "Dockerfile", 3, "default text");
        if (expanded.find('{') != std::string::npos) fail("accepted unknown placeholder", override.message);
        if (override.help) {
            const std::string_view help = *override.help;
            const std::size_t separator = help.find("://");
            const std::string_view scheme = help.substr(0, separator);
            if (separator == std::string_view::npos || (scheme != "http" && scheme != "https") ||
                separator + 3 == help.size() || help[separator + 3] == '/') {
                fail("accepted help that is no http URL", help);
            }
        }
    }
}

void check_reports(const MessageFile& file) {
    MessageOverrideSet set;
    merge_message_file(set, file);
    if (file.defaults.mode && set.mode != *file.defaults.mode) fail("mode not merged", "");
    std::vector<Finding> findings;
    for (const auto& [rule, override] : set.rules) {
        if (lookup_message_override(set, ascii_lower(rule)) != &override) fail("lookup misses", rule);
        if (findings.size() < kReportedRules) {
            findings.push_back(
                Finding::at_line(rule, Severity::Warning, findings.size() + 1, "default text", "gribe text"));
        }
    }
    findings.push_back(Finding::for_file("DF001", Severity::Error, "not overridden", "gribe"));
    for (const OutputFormat format : {OutputFormat::Terminal, OutputFormat::Compact}) {
        for (const bool no_gribe : {false, true}) {
            for (const bool color : {false, true}) {
                auto report = format_findings({"Dockerfile", findings}, format, no_gribe, set, color);
                if (!report) fail("report", report.error().message());
                if (std::string problem = testing::check_report_text(*report); !problem.empty()) {
                    fail("report text", problem);
                }
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& path = messages_path();
    fuzzing::write_file(path, std::string_view(reinterpret_cast<const char*>(data), size));
    auto file = parse_message_file(path, known_rules());
    if (!file) {
        check_error(file.error(), path.string());
        return 0;
    }
    check_file(*file);
    check_reports(*file);
    return 0;
}
