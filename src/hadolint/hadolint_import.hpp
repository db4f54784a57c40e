#pragma once
// `init --from-hadolint`: a Hadolint YAML configuration turned into
// kilnar.toml text. Rule codes map through a fixed table; whatever has no
// equivalent is listed, never dropped silently.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace kilnar {

struct HadolintImport {
    std::string config_text;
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
    std::optional<std::string> fail_on;  // severity name
    std::optional<std::string> format;   // output format name
    std::set<std::string> unmapped_rules;
    std::set<std::string> unmapped_settings;
    std::uint64_t imported_rules = 0;
};

// Reads the Hadolint configuration at `path`.
Result<HadolintImport> import_hadolint(const std::filesystem::path& path);

// One Hadolint rule code: its catalogue identifiers join the skip set
// (no severity) or get the severity; a code without an equivalent joins the
// unmapped rules, upper-cased.
void map_hadolint_code(std::string_view code, std::optional<std::string_view> severity, HadolintSettings& settings);

// "json", "tty" and "sarif" become kilnar format names; any other text is
// recorded as an unmapped "format=..." setting.
std::optional<std::string> hadolint_output_format(std::string_view format, std::set<std::string>& unmapped_settings);

// The generated kilnar.toml text.
std::string render_hadolint_config(const HadolintSettings& settings);

// `text` as a TOML basic string. Every character TOML forbids raw there
// (control characters, DEL included, the quotation mark and the backslash)
// is escaped, so the result always loads back.
std::string toml_quote(std::string_view text);

}  // namespace kilnar
