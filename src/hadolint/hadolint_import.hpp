#pragma once
// `init --from-hadolint`: a Hadolint YAML configuration turned into
// kilnar.toml text. Rule codes map through a fixed table; whatever has no
// equivalent is listed, never dropped silently.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "records/finding.hpp"
#include "support/error.hpp"

namespace kilnar {

// One line of the table `init --from-hadolint` prints: a Hadolint key or
// code and what it became, or "no counterpart: why".
struct ImportedItem {
    std::string source;  // "ignored DL3008", "failure-threshold: warning"
    std::string target;  // "skip DF005", "fail-on = \"warning\""

    friend bool operator==(const ImportedItem&, const ImportedItem&) = default;
};

struct HadolintImport {
    std::string config_text;
    std::vector<ImportedItem> items;  // in reading order
    // Where one kilnar rule stands for several Hadolint codes that the
    // source treated differently: what the import widened.
    std::vector<std::string> notes;
    std::vector<std::string> unmapped_rules;     // upper-cased, each once, byte order
    std::vector<std::string> unmapped_settings;  // each once, byte order
    std::uint64_t imported_rules = 0;            // mapped codes, once per list entry
};

// What the import gathers while reading, before it is rendered.
struct HadolintSettings {
    std::set<std::string> skip;                     // rule identifiers
    std::map<std::string, std::string> severities;  // rule identifier -> severity name
    std::vector<std::string> registries;            // file order, duplicates kept
    std::map<std::string, std::string> labels;      // label name -> label type
    std::optional<bool> strict_labels;
    std::optional<bool> no_fail;
    std::optional<bool> inline_suppressions;
    std::optional<std::string> fail_on;    // severity name
    std::optional<std::string> threshold;  // Hadolint's failure-threshold, lower-cased, when it has a counterpart
    std::optional<std::string> format;     // output format name
    std::set<std::string> unmapped_rules;
    std::set<std::string> unmapped_settings;
    std::uint64_t imported_rules = 0;
    std::vector<ImportedItem> items;
    // Upper-cased Hadolint code -> "skip" or the severity name it was given.
    std::map<std::string, std::string> treatments;
    // Set when a label schema was read and no label code had its own
    // severity: the severity the label rule keeps.
    std::optional<std::string> label_severity;
    // Rule identifier -> the comment after its severity override.
    std::map<std::string, std::string> severity_comments;
};

// kilnar's default severity of a catalogue identifier; none for other texts.
using DefaultSeverity = std::function<std::optional<Severity>(std::string_view)>;

// Reads the Hadolint configuration at `path`. With `default_severity`, the
// verdict is carried over too: Hadolint's default failure threshold, and
// severity overrides where a kilnar default would fail the run differently.
Result<HadolintImport> import_hadolint(const std::filesystem::path& path, const DefaultSeverity& default_severity = {});

// Adds the fail-on default and the severity overrides that make kilnar fail
// on the findings Hadolint fails on, with their table lines.
void carry_hadolint_verdict(HadolintSettings& settings, const DefaultSeverity& default_severity);

// One Hadolint rule code read under `key` ("ignored", "override.warning"):
// its catalogue identifiers, or the ShellCheck code itself, join the skip set
// (no severity) or get the severity; a code without an equivalent joins the
// unmapped rules, upper-cased.
void map_hadolint_code(std::string_view code, std::optional<std::string_view> severity, HadolintSettings& settings,
                       std::string_view key = "ignored");

// The notes on kilnar rules that stand for several Hadolint codes the source
// treated differently.
std::vector<std::string> widening_notes(const HadolintSettings& settings);

// "json", "tty" and "sarif" become kilnar format names; any other text is
// recorded as an unmapped "format=..." setting.
std::optional<std::string> hadolint_output_format(std::string_view format, std::set<std::string>& unmapped_settings);

// The generated kilnar.toml text.
std::string render_hadolint_config(const HadolintSettings& settings);

// `text` as a TOML basic string. Every character TOML forbids raw there
// (control characters, DEL included, the quotation mark and the backslash)
// is escaped, so the result always loads back.
std::string toml_quote(std::string_view text);
// A TOML array of the texts, each through toml_quote: ["a", "b"].
std::string toml_quoted_list(const std::vector<std::string>& items);

}  // namespace kilnar
