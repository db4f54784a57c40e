#pragma once
// The label schema (DF074): the labels of a build file's final stage against
// the target's required labels (name to format) and strict-labels switch.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "parser/records.hpp"
#include "records/finding.hpp"
#include "records/lint_options.hpp"

namespace kilnar {

struct CollectedLabel {
    std::string value;       // quotes removed, escapes applied, variables not expanded
    std::uint64_t line = 0;  // of the LABEL that set it last
};

struct FinalStageLabels {
    std::map<std::string, CollectedLabel> labels;  // exact key, byte order
    std::uint64_t last_from_line = 0;              // 0 without a FROM
};

// The labels set after the last FROM (all of them in a file without FROM);
// a later LABEL of a key replaces its value and line. `LABEL key value` (two
// or more words, the first without "=") sets one label; otherwise each word
// holding "=" sets one.
FinalStageLabels collect_final_stage_labels(const std::vector<Instruction>& instructions);

// Whether a label value passes a configured format: text, url, hash, email,
// spdx, semver, rfc3339 (names in any ASCII case) or "regex:" and a pattern
// that finds a match anywhere in the value. A value holding "$" passes only
// `text`; an unknown or empty format, or a pattern that does not compile,
// passes nothing. A pattern whose search hits the regular-expression limits
// does not match (support/regex.hpp: UserPattern).
bool label_matches_format(std::string_view value, std::string_view format);

// The DF074 errors: missing or malformed required labels in name order,
// then, with strict labels, every other label in key order.
std::vector<Finding> check_label_schema(const std::vector<Instruction>& instructions, const LintOptions& options);

}  // namespace kilnar
