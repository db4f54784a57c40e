#include "output/sarif_report.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "formats/json_reader.hpp"
#include "output/fingerprint.hpp"
#include "output/json_text.hpp"
#include "rules/catalogue.hpp"
#include "rules/rule_help.hpp"
#include "rules/selection.hpp"
#include "support/error.hpp"
#include "support/sha256.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

constexpr std::string_view kSchemaUri =
    "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";
constexpr std::string_view kHomePage = KILNAR_HOMEPAGE;
// A catalogue rule's help page in the repository: docs/rules/DFnnn.md.
constexpr std::string_view kRuleHelpPages = KILNAR_HOMEPAGE "/blob/main/docs/rules/";
constexpr std::string_view kSourceRoot = "%SRCROOT%";
constexpr std::string_view kShellcheckWiki = "https://www.shellcheck.net/wiki/";
// kilnar's own code for a RUN script that ShellCheck could not analyse; the
// wiki has no page for it.
constexpr std::string_view kShellcheckFailureCode = "SC0000";
constexpr std::string_view kShellcheckFailureHelp =
    "SC0000 is kilnar's own code, not a ShellCheck check: ShellCheck could not analyse the shell script of a RUN "
    "instruction (the program is missing with --shellcheck required, failed, or wrote output kilnar could not "
    "read). The message says why. Install ShellCheck or repair it, or run with --shellcheck off.";

bool is_security_rule(const Rule& row) {
    return std::find(row.categories.begin(), row.categories.end(), "security") != row.categories.end();
}

// How code scanning ranks a security rule's alerts, from its default
// severity: "high" from 7.0, "medium" from 4.0, "low" below.
std::string_view security_severity(Severity severity) {
    switch (severity) {
        case Severity::Error: return "8.0";
        case Severity::Warning: return "5.0";
        case Severity::Info: break;
    }
    return "2.0";
}

// Expanded results are passed on before they would grow past this: the
// text they are expanded into is fresh memory, which costs more the larger
// it is, and each chunk one write.
constexpr std::size_t kResultsChunk = std::size_t{1} << 17;

// Artifacts stand in the log's object, its runs array, the run's object and
// its artifacts array.
constexpr std::size_t kArtifactDepth = 4;

// The artifact location of every result of one report, worked out once.
struct ArtifactUri {
    std::string uri;
    bool absolute = false;
};

ArtifactUri artifact_uri(std::string_view display) {
    if (display.starts_with('/')) return {"file://" + sarif_uri(display), true};
    return {sarif_uri(display), false};
}

void write_artifact_location(PrettyJson& json, const ArtifactUri& artifact) {
    json.begin_object();
    json.member("uri", artifact.uri);
    if (!artifact.absolute) json.member("uriBaseId", kSourceRoot);
    json.end_object();
}

// A report's results are kept until the end of the run as compact
// records: only what varies from result to result, in the order the log
// writes it, JSON-escaped already, each piece of varying length behind its
// length. The log writes the layout around them as it expands the records:
// kept as written, the results of a large run take several times the
// memory, and fresh memory costs more than writing the layout does.
//
// A record: the level (1 byte); the fixes member, laid out (4-byte length,
// text; empty for a finding without a fix); which region members follow (1 byte, a bit
// per member in key order), each as a digit count (1 byte) and its digits;
// the message (4-byte length, text); the fingerprint's 32 bytes; the rule
// identifier (4-byte length, text); the rule's position in the report's
// rules (4 bytes). Lengths and positions are in the machine's byte order:
// records live only as long as the run.

// The layout of a result, as PrettyJson lays out an element of the results
// array, around the pieces of its record.
constexpr std::string_view kResultOpen = "\n        {";
constexpr std::array<std::string_view, 3> kResultStarts{
    "\n          \"level\": \"note",
    "\n          \"level\": \"warning",
    "\n          \"level\": \"error",
};
// The indent of a result's members.
constexpr std::string_view kMemberIndent = "          ";
constexpr std::array<std::string_view, 4> kRegionMembers{
    "\n                  \"endColumn\": ",
    "\n                  \"endLine\": ",
    "\n                  \"startColumn\": ",
    "\n                  \"startLine\": ",
};
constexpr std::string_view kMessageStart =
    "\n                }\n              }\n            }\n          ],\n          \"message\": {\n"
    "            \"text\": ";
constexpr std::string_view kFingerprintStart =
    "\n          },\n          \"partialFingerprints\": {\n            \"kilnar/v3\": \"sha256:";
constexpr std::string_view kRuleIdStart = "\"\n          },\n          \"ruleId\": ";
constexpr std::string_view kRuleIndexStart = ",\n          \"ruleIndex\": ";
constexpr std::string_view kResultEnd = "\n        }";

// The most a result's layout, rule index and fingerprint digits add to its
// record's texts and its report's artifact location.
constexpr std::size_t kResultLayoutBound = [] {
    std::size_t size = 1 + kResultOpen.size();  // the comma before it
    for (const std::string_view start : kResultStarts) size = std::max(size, 1 + kResultOpen.size() + start.size());
    for (const std::string_view member : kRegionMembers) size += 1 + member.size();
    return size + kMessageStart.size() + kFingerprintStart.size() + 2 * sizeof(Sha256Digest) + kRuleIdStart.size() +
           kRuleIndexStart.size() + 20 + kResultEnd.size();
}();

constexpr unsigned char level_number(Severity severity) {
    switch (severity) {
        case Severity::Error: return 2;
        case Severity::Warning: return 1;
        case Severity::Info: break;
    }
    return 0;
}

// The text that every result of a report shares, around its artifact
// location: from the end of the level to the region's members.
std::string location_text(const ArtifactUri& artifact) {
    std::string text =
        "\",\n          \"locations\": [\n            {\n              \"physicalLocation\": {\n"
        "                \"artifactLocation\": {\n                  \"uri\": ";
    append_json_string(text, artifact.uri);
    if (!artifact.absolute) {
        text += ",\n                  \"uriBaseId\": ";
        append_json_string(text, kSourceRoot);
    }
    text += "\n                },\n                \"region\": {";
    return text;
}

// A length or position as a record stores it.
std::uint32_t record_number(std::size_t value) {
    if (value > std::numeric_limits<std::uint32_t>::max()) throw InternalError("a SARIF result is too large");
    return static_cast<std::uint32_t>(value);
}

void append_u32(std::string& out, std::uint32_t value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof bytes);
    out.append(bytes, sizeof bytes);
}

// A result's "fixes" member as the log lays it out, with the comma after
// it: the fix's edits as replacements in the finding's artifact, their
// regions in the columns of the results.
std::string fixes_member(const Fix& fix, const ArtifactUri& artifact, std::span<const SourceLine> lines) {
    JsonValue location = {{"uri", artifact.uri}};
    if (!artifact.absolute) location["uriBaseId"] = kSourceRoot;
    JsonValue replacements = JsonValue::array();
    for (const FixEdit& edit : fix.edits) {
        const JsonValue region = {
            {"startLine", edit.start_line},
            {"startColumn", utf16_column(source_line_text(lines, edit.start_line), edit.start_column)},
            {"endLine", edit.end_line},
            {"endColumn", utf16_column(source_line_text(lines, edit.end_line), edit.end_column)}};
        replacements.push_back({{"deletedRegion", region}, {"insertedContent", {{"text", edit.replacement}}}});
    }
    JsonValue change = {{"artifactLocation", location}, {"replacements", replacements}};
    JsonValue fixes = JsonValue::array();
    fixes.push_back({{"artifactChanges", JsonValue::array({change})}, {"description", {{"text", fix.title}}}});
    const std::string dumped = fixes.dump(2);
    std::string member = "\n";
    member += kMemberIndent;
    member += "\"fixes\": ";
    for (const char c : dumped) {
        member += c;
        if (c == '\n') member += kMemberIndent;
    }
    member += ',';
    return member;
}

// Appends the records of one report's results.
class ResultRecords {
public:
    ResultRecords(std::string& out, std::span<const SourceLine> lines, const ArtifactUri& artifact)
        : out_(out), lines_(lines), artifact_(artifact) {}

    // Appends one result whose rule stands at `rule` in the report's rules.
    void add(const Finding& finding, const Sha256Digest& fingerprint, std::size_t rule) {
        out_ += static_cast<char>(level_number(finding.severity));
        // Only located edits make regions.
        const bool located = finding.fix && std::all_of(finding.fix->edits.begin(), finding.fix->edits.end(),
                                                        [](const FixEdit& edit) { return edit.start_line != 0; });
        const std::string fixes = located ? fixes_member(*finding.fix, artifact_, lines_) : std::string();
        append_u32(out_, record_number(fixes.size()));
        out_ += fixes;
        region(finding);
        append_text(finding.message);
        out_.append(reinterpret_cast<const char*>(fingerprint.data()), fingerprint.size());
        append_text(finding.rule);
        append_u32(out_, record_number(rule));
    }

private:
    void append_text(std::string_view text) {
        const std::size_t at = out_.size();
        append_u32(out_, 0);
        append_json_string(out_, text);
        const std::uint32_t length = record_number(out_.size() - at - sizeof(std::uint32_t));
        std::memcpy(out_.data() + at, &length, sizeof length);
    }

    // A whole-file finding has no line: code scanning needs one, so SARIF
    // places it on the first line.
    void region(const Finding& finding) {
        std::array<std::uint64_t, 4> values{};  // endColumn, endLine, startColumn, startLine
        unsigned members = 1U << 3;
        values[3] = finding.line;
        if (finding.line == 0) {
            values[3] = 1;
        } else {
            const std::uint64_t end_line = finding.end_line != 0 ? finding.end_line : finding.line;
            if (finding.end_column != 0) {
                members |= 1U << 0;
                values[0] = utf16_column(source_line_text(lines_, end_line), finding.end_column);
            }
            if (finding.end_line != 0) {
                members |= 1U << 1;
                values[1] = finding.end_line;
            }
            if (finding.column != 0) {
                members |= 1U << 2;
                values[2] = utf16_column(source_line_text(lines_, finding.line), finding.column);
            }
        }
        out_ += static_cast<char>(members);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if ((members & (1U << i)) == 0) continue;
            const fmt::format_int digits(values[i]);
            out_ += static_cast<char>(digits.size());
            out_.append(digits.data(), digits.size());
        }
    }

    std::string& out_;
    std::span<const SourceLine> lines_;
    const ArtifactUri& artifact_;
};

// A text expanded records are written into: raw bytes, never cleared to
// zero first, made once at the size of a chunk and grown only for a result
// larger than that on its own.
class ExpandedText {
public:
    explicit ExpandedText(std::size_t capacity) : data_(new char[capacity]), capacity_(capacity) {}
    std::string_view text() const { return {data_.get(), size_}; }
    std::size_t room() const { return capacity_ - size_; }
    void clear() { size_ = 0; }
    // Room for `more` bytes; the place to write them.
    char* reserve(std::size_t more) {
        if (room() < more) {
            const std::size_t capacity = std::max(2 * capacity_, size_ + more);
            std::unique_ptr<char[]> grown(new char[capacity]);
            if (size_ != 0) std::memcpy(grown.get(), data_.get(), size_);
            data_ = std::move(grown);
            capacity_ = capacity;
        }
        return data_.get() + size_;
    }
    void commit(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Reads the records of one report in turn; a record cut short is an
// internal error, never a read past the end.
class RecordReader {
public:
    explicit RecordReader(std::string_view records) : records_(records) {}
    bool done() const { return pos_ == records_.size(); }
    unsigned char byte() { return static_cast<unsigned char>(take(1).front()); }
    std::uint32_t u32() {
        std::uint32_t value = 0;
        std::memcpy(&value, take(sizeof value).data(), sizeof value);
        return value;
    }
    std::string_view take(std::size_t size) {
        if (records_.size() - pos_ < size) throw InternalError("SARIF results were cut short");
        const std::string_view taken = records_.substr(pos_, size);
        pos_ += size;
        return taken;
    }

private:
    std::string_view records_;
    std::size_t pos_ = 0;
};

char* put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// One result's record, read.
struct ResultRecord {
    unsigned char level = 0;
    std::string_view fixes;
    unsigned members = 0;
    std::array<std::string_view, 4> region;  // the digits of each member present
    std::string_view message;
    const std::uint8_t* fingerprint = nullptr;
    std::string_view rule;
    std::uint32_t rule_position = 0;

    // The most the result takes expanded, with a comma before it.
    std::size_t expanded_bound(std::string_view location) const {
        std::size_t size = kResultLayoutBound + fixes.size() + location.size() + message.size() + rule.size();
        for (const std::string_view digits : region) size += digits.size();
        return size;
    }
};

ResultRecord read_record(RecordReader& reader) {
    ResultRecord record;
    record.level = reader.byte();
    if (record.level >= kResultStarts.size()) throw InternalError("a SARIF result has no level");
    record.fixes = reader.take(reader.u32());
    record.members = reader.byte();
    for (std::size_t i = 0; i < record.region.size(); ++i) {
        if ((record.members & (1U << i)) != 0) record.region[i] = reader.take(reader.byte());
    }
    record.message = reader.take(reader.u32());
    record.fingerprint = reinterpret_cast<const std::uint8_t*>(reader.take(sizeof(Sha256Digest)).data());
    record.rule = reader.take(reader.u32());
    record.rule_position = reader.u32();
    return record;
}

// Expands the results of one report into `out` as the log writes them,
// from their records, the report's artifact location and the log's index
// of each of its rules. Before a result that would not fit, `pass_on(out)`
// writes what `out` holds and empties it; a result larger than `out` on its
// own grows it.
template <typename PassOn>
void expand_results(ExpandedText& out, const SarifReportPart& part, std::span<const std::uint64_t> rule_indexes,
                    const PassOn& pass_on) {
    RecordReader reader(part.results);
    while (!reader.done()) {
        const ResultRecord record = read_record(reader);
        if (record.rule_position >= rule_indexes.size()) {
            throw InternalError("a SARIF result names a rule its report lacks");
        }
        const std::size_t bound = record.expanded_bound(part.location);
        if (out.room() < bound && !out.text().empty()) pass_on(out);
        char* next = out.reserve(bound);
        // Chunks are joined with commas as array elements; results within
        // one get theirs here.
        if (!out.text().empty()) *next++ = ',';
        next = put(next, kResultOpen);
        next = put(next, record.fixes);
        next = put(next, kResultStarts[record.level]);
        next = put(next, part.location);
        bool first_member = true;
        for (std::size_t i = 0; i < kRegionMembers.size(); ++i) {
            if ((record.members & (1U << i)) == 0) continue;
            if (!first_member) *next++ = ',';
            first_member = false;
            next = put(next, kRegionMembers[i]);
            next = put(next, record.region[i]);
        }
        next = put(next, kMessageStart);
        next = put(next, record.message);
        next = put(next, kFingerprintStart);
        next = write_sha256_hex(next, record.fingerprint);
        next = put(next, kRuleIdStart);
        next = put(next, record.rule);
        next = put(next, kRuleIndexStart);
        const fmt::format_int index(rule_indexes[record.rule_position]);
        next = put(next, {index.data(), index.size()});
        next = put(next, kResultEnd);
        out.commit(next);
    }
}

void text_member(PrettyJson& json, std::string_view name, std::string_view text) {
    json.key(name);
    json.begin_object();
    json.member("text", text);
    json.end_object();
}

void help_member(PrettyJson& json, std::string_view markdown, std::string_view text) {
    json.key("help");
    json.begin_object();
    json.member("markdown", markdown);
    json.member("text", text);
    json.end_object();
}

}  // namespace

std::string_view sarif_level(Severity severity) {
    switch (severity) {
        case Severity::Error: return "error";
        case Severity::Warning: return "warning";
        case Severity::Info: break;
    }
    return "note";
}

std::string sarif_uri(std::string_view display) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri;
    uri.reserve(display.size());
    for (const char c : display) {
        if (is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            uri.push_back(c);
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        uri.push_back('%');
        uri.push_back(kHex[byte >> 4]);
        uri.push_back(kHex[byte & 0x0f]);
    }
    return uri;
}

std::string sarif_rule_name(std::string_view id, const Rule* row) {
    if (row != nullptr) {
        std::string name;
        bool word_start = true;
        for (const char c : row->title) {
            if (!is_ascii_alphanumeric(c)) {
                word_start = true;
                continue;
            }
            name += word_start ? ascii_upper_char(c) : ascii_lower_char(c);
            word_start = false;
        }
        if (!name.empty()) return name;
    }
    if (id == kShellcheckFailureCode) return "ShellCheckFailed";
    if (is_shellcheck_code(id)) return "ShellCheck" + std::string(id.substr(2));
    return "Rule" + std::string(id);
}

void sarif_artifact_location(PrettyJson& json, std::string_view display) {
    write_artifact_location(json, artifact_uri(display));
}

std::map<std::string_view, std::vector<std::string_view>> rule_category_map() {
    std::map<std::string_view, std::vector<std::string_view>> map;
    for (const Rule& rule : rule_catalogue()) {
        const auto categories = rule_categories_for(rule);
        map.emplace(rule.id, std::vector<std::string_view>(categories.begin(), categories.end()));
    }
    return map;
}

void sarif_rule_descriptor(PrettyJson& json, std::string_view id, const Rule* row, Severity highest,
                           const std::map<std::string_view, std::vector<std::string_view>>& categories) {
    const auto tags = categories.find(id);
    json.begin_object();
    json.key("defaultConfiguration");
    json.begin_object();
    json.member("level", sarif_level(highest));
    json.end_object();
    if (row != nullptr) {
        const std::string_view page = rule_help_page(id);
        if (!page.empty()) {
            text_member(json, "fullDescription", rule_help_summary(page));
            const std::string help = rule_help_text(page);
            help_member(json, help, help);
        }
        json.member("helpUri", fmt::format("{}{}.md", kRuleHelpPages, id));
    } else if (id == kShellcheckFailureCode) {
        text_member(json, "fullDescription", kShellcheckFailureHelp);
        help_member(json, kShellcheckFailureHelp, kShellcheckFailureHelp);
        json.member("helpUri", kHomePage);
    } else if (is_shellcheck_code(id)) {
        const std::string uri = std::string(kShellcheckWiki) + std::string(id);
        text_member(json, "fullDescription",
                    fmt::format("ShellCheck reported {} in the shell script of a RUN instruction.", id));
        help_member(
            json,
            fmt::format("ShellCheck check [{}]({}): its page explains what it reports and how to fix it.", id, uri),
            fmt::format("ShellCheck check {}: {} explains what it reports and how to fix it.", id, uri));
        json.member("helpUri", uri);
    } else {
        json.member("helpUri", kHomePage);
    }
    json.member("id", id);
    json.member("name", sarif_rule_name(id, row));
    json.key("properties");
    json.begin_object();
    if (row != nullptr && is_security_rule(*row)) json.member("security-severity", security_severity(row->severity));
    json.key("tags");
    json.begin_array();
    if (tags != categories.end()) {
        for (std::string_view tag : tags->second) json.string(tag);
    }
    json.end_array();
    json.end_object();
    text_member(json, "shortDescription", row != nullptr ? row->title : id);
    json.end_object();
}

SarifReportPart sarif_report_part(const ReportView& report, TextStore& store) {
    SarifReportPart part;
    part.display = display_path(std::filesystem::path(report.file));
    const ArtifactUri artifact = artifact_uri(part.display);
    // The artifacts array stands at the depth of the results array.
    part.artifact = keep_array_elements(store, kArtifactDepth, [&](PrettyJson& json) {
        json.begin_object();
        json.key("location");
        write_artifact_location(json, artifact);
        json.end_object();
    });
    part.location = store.keep(location_text(artifact));
    part.result_count = report.findings.size();
    part.results = keep_rendered(store, [&](std::string& text) {
        ResultRecords results(text, report.non_ascii_lines, artifact);
        for (std::size_t i = 0; i < report.findings.size(); ++i) {
            const Finding& finding = report.findings[i];
            // A report finds few distinct rules: a search of the list is quick.
            auto seen = std::ranges::find(part.rules, std::string_view(finding.rule), &SarifRuleSeen::id);
            if (seen == part.rules.end()) {
                part.rules.push_back({std::string(finding.rule), finding.severity});
                seen = std::prev(part.rules.end());
            } else if (finding.severity > seen->highest) {
                seen->highest = finding.severity;
            }
            results.add(finding, report.fingerprints[i], static_cast<std::size_t>(seen - part.rules.begin()));
        }
    });
    return part;
}

void sarif_artifacts(PrettyJson& json, std::span<const SarifReportPart> parts) {
    // One Dockerfile can be linted once per build context; the schema wants
    // each artifact once.
    std::unordered_set<std::string_view> seen;
    seen.reserve(parts.size());
    json.begin_array();
    for (const SarifReportPart& part : parts) {
        if (seen.insert(part.display).second) json.elements(part.artifact);
    }
    json.end_array();
}

void sarif_invocations(PrettyJson& json, std::span<const TargetFailure> failures) {
    json.begin_array();
    json.begin_object();
    json.key("executionSuccessful");
    json.boolean(failures.empty());
    if (!failures.empty()) {
        json.key("toolExecutionNotifications");
        json.begin_array();
        for (const TargetFailure& failure : failures) {
            json.begin_object();
            json.member("level", "error");
            json.key("locations");
            json.begin_array();
            json.begin_object();
            json.key("physicalLocation");
            json.begin_object();
            json.key("artifactLocation");
            sarif_artifact_location(json, display_path(std::filesystem::path(failure.file)));
            json.end_object();
            json.end_object();
            json.end_array();
            text_member(json, "message", failure.message);
            json.end_object();
        }
        json.end_array();
    }
    json.end_object();
    json.end_array();
}

std::string render_sarif(std::span<const ReportView> reports, std::span<const TargetFailure> failures) {
    TextStore store;
    std::vector<SarifReportPart> parts;
    parts.reserve(reports.size());
    for (const ReportView& report : reports) parts.push_back(sarif_report_part(report, store));
    return render_sarif_parts(parts, failures);
}

namespace {

// Rule identifiers are short ("DF012", "SC2086"), and every rule of every
// part is looked up: their length and first and last eight bytes hash them
// apart at a fraction of the cost of hashing every byte.
struct RuleIdHash {
    std::size_t operator()(std::string_view id) const noexcept {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        if (!id.empty()) std::memcpy(&head, id.data(), std::min<std::size_t>(id.size(), sizeof head));
        if (id.size() > sizeof tail) std::memcpy(&tail, id.data() + id.size() - sizeof tail, sizeof tail);
        const std::uint64_t mixed = (head ^ (tail * 0x9E3779B97F4A7C15ULL) ^ id.size()) * 0xBF58476D1CE4E5B9ULL;
        return static_cast<std::size_t>(mixed ^ (mixed >> 31));
    }
};

// Writes the results of the parts, each rule's index from `run_rules`. They
// are expanded a chunk at a time into one text that is passed on and
// reused, so the log's largest piece never stands whole in memory.
template <typename RunRules>
void write_results(PrettyJson& json, std::span<const SarifReportPart> parts, const RunRules& run_rules,
                   GatheredOutput* output) {
    ExpandedText chunk(kResultsChunk);
    std::vector<std::uint64_t> rule_index;
    const auto pass_on = [&](ExpandedText& text) {
        json.elements(text.text());
        if (output != nullptr) output->flush();
        text.clear();
    };
    for (const SarifReportPart& part : parts) {
        if (part.results.empty()) continue;
        rule_index.clear();
        for (const SarifRuleSeen& rule : part.rules) rule_index.push_back(run_rules.at(rule.id).index);
        expand_results(chunk, part, rule_index, pass_on);
    }
    if (!chunk.text().empty()) pass_on(chunk);
}

// The log of the parts, in `text`. With `output`, the log goes there as it
// is made, the parts' results from where they stand, and `text` keeps the
// rest for the caller to pass on.
void write_log(std::span<const SarifReportPart> parts, std::span<const TargetFailure> failures, std::string& text,
               GatheredOutput* output) {
    std::map<std::string_view, const Rule*> rows;
    for (const Rule& rule : rule_catalogue()) rows.emplace(rule.id, &rule);
    const auto categories = rule_category_map();

    // The rules array lists every identifier once, in byte order; results
    // point into it by position. Every part names its rules: they are merged
    // by hash and sorted once.
    struct RunRule {
        Severity highest;
        std::uint64_t index = 0;
    };
    std::unordered_map<std::string_view, RunRule, RuleIdHash> run_rules;
    std::size_t results_size = 0;
    for (const SarifReportPart& part : parts) {
        for (const SarifRuleSeen& rule : part.rules) {
            auto [entry, added] = run_rules.try_emplace(rule.id, RunRule{rule.highest});
            if (!added && rule.highest > entry->second.highest) entry->second.highest = rule.highest;
        }
        // Expanded, a result takes its record's bytes and some 800 more.
        results_size += part.results.size() + 800 * part.result_count;
    }
    std::vector<std::pair<std::string_view, RunRule*>> sorted;
    sorted.reserve(run_rules.size());
    for (auto& [id, rule] : run_rules) sorted.emplace_back(id, &rule);
    std::ranges::sort(sorted, {}, &std::pair<std::string_view, RunRule*>::first);
    for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i].second->index = i;

    // The results make up most of the log.
    if (output == nullptr) text.reserve(results_size + (std::size_t{1} << 16));
    PrettyJson json = output != nullptr ? PrettyJson(text, *output) : PrettyJson(text);
    json.begin_object();
    json.member("$schema", kSchemaUri);
    json.key("runs");
    json.begin_array();
    json.begin_object();
    json.key("artifacts");
    sarif_artifacts(json, parts);
    // Columns count UTF-16 code units, as editors and code scanning do.
    json.member("columnKind", "utf16CodeUnits");
    json.key("invocations");
    sarif_invocations(json, failures);
    json.key("results");
    json.begin_array();
    write_results(json, parts, run_rules, output);
    json.end_array();
    json.key("tool");
    json.begin_object();
    json.key("driver");
    json.begin_object();
    json.member("informationUri", kHomePage);
    json.member("name", "kilnar");
    json.key("rules");
    json.begin_array();
    for (const auto& [id, rule] : sorted) {
        const auto row = rows.find(id);
        sarif_rule_descriptor(json, id, row != rows.end() ? row->second : nullptr, rule->highest, categories);
    }
    json.end_array();
    json.member("version", KILNAR_VERSION);
    json.end_object();
    json.end_object();
    json.end_object();
    json.end_array();
    json.member("version", "2.1.0");
    json.end_object();
}

}  // namespace

std::string render_sarif_parts(std::span<const SarifReportPart> parts, std::span<const TargetFailure> failures) {
    std::string text;
    write_log(parts, failures, text, nullptr);
    return text;
}

void print_sarif(std::span<const ReportView> reports, std::span<const TargetFailure> failures, std::FILE* out) {
    std::string text = render_sarif(reports, failures);
    text += '\n';
    write_text(out, text);
}

void print_sarif_parts(std::span<const SarifReportPart> parts, std::span<const TargetFailure> failures,
                       std::FILE* out) {
    GatheredOutput output(out);
    std::string text;
    write_log(parts, failures, text, &output);
    text += '\n';
    output.copy(text);
    output.flush();
}

}  // namespace kilnar
