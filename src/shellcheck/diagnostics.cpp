/*
 * Turns ShellCheck's JSON reports into Diagnostic values and then into Findings placed on the
 * Dockerfile's own lines. read_records feeds the streamed JSON events to DiagnosticReader, which
 * checks the report's shape (a plain array, or json1's object holding a "comments" array) and
 * fills one Record per diagnostic object; the plain and json1 entry points then either keep just
 * the diagnostics or group them by file. convert_columns rewrites the reported columns as byte
 * columns, and diagnostic_to_finding maps those through the script's line map after skipping the
 * prelude. next_shellcheck_finding yields findings one at a time, and shellcheck_findings collects
 * them and drops some rules for the ash dialect.
 */
#include "shellcheck/diagnostics.hpp"

#include <algorithm>
#include <cstdint>
#include <map>

#include <fmt/format.h>

#include "formats/json_reader.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

// Each key's value indexes kKeyNames and picks its bit in Record::seen; Count comes last and gives
// the number of keys.
enum class Key : unsigned { Line, EndLine, Column, EndColumn, Level, Code, Message, File, Count };

// Same order as Key, since key_of and the missing-key message look names up by a Key's value.
constexpr std::string_view kKeyNames[] = {"line", "endLine", "column", "endColumn", "level", "code", "message", "file"};

std::optional<Key> key_of(std::string_view name) {
    for (unsigned i = 0; i < static_cast<unsigned>(Key::Count); ++i) {
        if (kKeyNames[i] == name) return static_cast<Key>(i);
    }
    return std::nullopt;
}

bool is_string_key(Key key) { return key == Key::Level || key == Key::Message || key == Key::File; }

struct Record {
    Diagnostic diagnostic;
    std::string file;
    unsigned seen = 0;  // bit per Key
};

// Reads ShellCheck's report as it streams by, checking every rule of the
// record shape without building a document. `record_depth` is the nesting
// of the diagnostic objects: 2 for a top-level array, 3 for json1's
// {"comments": [...]}.
class DiagnosticReader final : public JsonEvents {
public:
    explicit DiagnosticReader(bool json1) : json1_(json1), record_depth_(json1 ? 3 : 2) {}

    std::vector<Record> records;
    std::string problem;

    bool null() override { return scalar("null"); }
    bool boolean(bool) override { return scalar("a boolean"); }
    // Non-negative integers arrive at number_unsigned, so an integer reported here is named as a
    // negative one.
    bool number_integer(number_integer_t) override { return scalar("a negative number"); }
    bool number_float(number_float_t, const string_t&) override { return scalar("a fractional number"); }
    bool binary(binary_t&) override { return scalar("binary data"); }
    bool number_unsigned(number_unsigned_t value) override {
        if (!at_record_value()) return scalar("a number");
        // The value of a key that is not one of Key's names is accepted and ignored, while a known
        // string key given a number is a type error.
        if (!pending_ || is_string_key(*pending_)) return pending_ ? wrong_type() : true;
        Diagnostic& d = records.back().diagnostic;
        switch (*pending_) {
            case Key::Line: d.line = value; break;
            case Key::EndLine: d.end_line = value; break;
            case Key::Column: d.column = value; break;
            case Key::EndColumn: d.end_column = value; break;
            case Key::Code: d.code = value; break;
            default: break;
        }
        return true;
    }
    bool string(string_t& value) override {
        if (!at_record_value()) return scalar("a string");
        if (!pending_ || !is_string_key(*pending_)) return pending_ ? wrong_type() : true;
        Record& record = records.back();
        if (*pending_ == Key::Level) record.diagnostic.level = std::move(value);
        else if (*pending_ == Key::Message) record.diagnostic.message = std::move(value);
        else record.file = std::move(value);
        return true;
    }
    bool start_object(std::size_t) override {
        ++depth_;
        // Depth 1 is the report itself, which may be an object only in the json1 form.
        if (depth_ == 1) {
            if (!json1_) return fail("the output is not an array");
            return true;
        }
        // Every object directly inside the list starts a new Record; keys_ is cleared so duplicate
        // keys are checked per record.
        if (in_list_ && depth_ == record_depth_) {
            records.emplace_back();
            keys_.clear();
            return true;
        }
        // An object as a known key's value is a type error; one under an unknown key is passed
        // over along with its contents.
        if (depth_ == record_depth_ + 1 && in_list_ && pending_) return wrong_type();
        if (json1_ && depth_ == 2 && top_key_ == "comments") return fail("\"comments\" is not an array");
        return true;
    }
    bool key(string_t& name) override {
        // The top-level key is remembered so that its value can be recognised as the "comments"
        // list; a repeated "comments" key fails only once the first one's array has been seen.
        if (json1_ && depth_ == 1) {
            if (name == "comments" && saw_comments_) return fail("the key \"comments\" is given twice");
            top_key_ = name;
            return true;
        }
        // Keys of nested objects are not checked; only a record's own keys are.
        if (!(in_list_ && depth_ == record_depth_)) return true;
        if (std::find(keys_.begin(), keys_.end(), name) != keys_.end()) {
            // records.size() is the current record's 1-based number, because its Record was pushed
            // in start_object.
            return fail(fmt::format("diagnostic {}: the key \"{}\" is given twice", records.size(), name));
        }
        keys_.push_back(name);
        pending_ = key_of(name);
        // "file" matters only in json1; in the plain form it is treated as an unknown key and its
        // value is ignored.
        if (pending_ == Key::File && !json1_) pending_.reset();
        if (pending_) {
            pending_name_ = name;
            records.back().seen |= 1u << static_cast<unsigned>(*pending_);
        }
        return true;
    }
    bool end_object() override {
        if (in_list_ && depth_ == record_depth_) {
            // needed sets the low 7 bits (line through message), or 8 in json1 to require "file"
            // as well. With seen 0b1011111 in the plain form, bit 5 is the first unset one, so
            // "code" is reported missing.
            const unsigned needed = (1u << (json1_ ? 8 : 7)) - 1;
            const unsigned seen = records.back().seen;
            if ((seen & needed) != needed) {
                for (unsigned i = 0; i < 8; ++i) {
                    if ((needed >> i & 1) && !(seen >> i & 1)) {
                        return fail(
                            fmt::format("diagnostic {}: the key \"{}\" is missing", records.size(), kKeyNames[i]));
                    }
                }
            }
            // pending_ still names the record's last key after its value was stored, so it is
            // cleared when the record closes.
            pending_.reset();
        } else if (depth_ == record_depth_ + 1 && in_list_) {
            pending_.reset();
        }
        --depth_;
        // After a top-level value of the json1 object closes, its key is forgotten, so a later
        // value is not taken for "comments".
        if (json1_ && depth_ == 1) top_key_.clear();
        return true;
    }
    bool start_array(std::size_t) override {
        ++depth_;
        if (depth_ == 1) {
            if (json1_) return fail("the output is not an object");
            in_list_ = true;
            return true;
        }
        // In json1 the list is the array under "comments" at depth 2; seeing it is what finish
        // checks.
        if (json1_ && depth_ == 2 && top_key_ == "comments") {
            in_list_ = true;
            saw_comments_ = true;
            return true;
        }
        // An array standing where a record belongs.
        if (in_list_ && depth_ == record_depth_)
            return fail(fmt::format("element {} is not an object", records.size() + 1));
        if (in_list_ && depth_ == record_depth_ + 1 && pending_) return wrong_type();
        return true;
    }
    bool end_array() override {
        // Closing the list itself (one level above the records) ends it, so objects in later
        // arrays are not taken as records.
        if (in_list_ && depth_ == record_depth_ - 1) in_list_ = false;
        else if (depth_ == record_depth_ + 1 && in_list_) pending_.reset();
        --depth_;
        if (json1_ && depth_ == 1) top_key_.clear();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const JsonEventFault& error) override {
        // Only the first problem is kept, so a rule failure already recorded outlives a parser
        // error reported after it.
        if (problem.empty()) problem = error.what();
        return false;
    }

    // Called after parsing, to report a json1 object that never held a "comments" array.
    bool finish() {
        if (!problem.empty()) return false;
        if (json1_ && !saw_comments_) return fail("the key \"comments\" is missing");
        return true;
    }

private:
    bool fail(std::string text) {
        if (problem.empty()) problem = std::move(text);
        return false;
    }
    bool at_record_value() const { return in_list_ && depth_ == record_depth_; }
    // A scalar outside a record's own values: fine deeper down or beside
    // "comments", wrong where the report or a record should be.
    bool scalar(std::string_view what) {
        if (at_record_value()) return pending_ ? wrong_type() : true;
        if (depth_ == 0) return fail(fmt::format("the output is {}, not {}", what, json1_ ? "an object" : "an array"));
        // A scalar directly in the list, where only records belong; records.size() + 1 is the
        // number it would have had.
        if (in_list_ && depth_ == record_depth_ - 1) {
            return fail(fmt::format("element {} is not an object", records.size() + 1));
        }
        // Here depth_ is still 1 because a scalar does not enter a level, so this is a scalar
        // value under "comments".
        if (json1_ && depth_ == 1 && top_key_ == "comments") return fail("\"comments\" is not an array");
        return true;
    }
    bool wrong_type() {
        const Key key = *pending_;
        return fail(fmt::format("diagnostic {}: the key \"{}\" is not {}", records.size(), pending_name_,
                                is_string_key(key) ? "a string" : "a non-negative integer"));
    }

    bool json1_;
    int record_depth_;
    int depth_ = 0;
    bool in_list_ = false;
    bool saw_comments_ = false;
    std::string top_key_;
    std::optional<Key> pending_;
    std::string pending_name_;
    std::vector<std::string> keys_;
};

Result<std::vector<Record>> read_records(std::string_view output, bool json1) {
    DiagnosticReader reader(json1);
    const bool parsed = read_json_events(output, reader);
    if (!parsed || !reader.finish()) {
        // When neither the reader nor the parser left a reason, a generic message stands.
        return Error(reader.problem.empty() ? std::string("the output is not valid JSON") : reader.problem);
    }
    return std::move(reader.records);
}

// Clamps at UINT64_MAX instead of wrapping, so a huge reported column cannot turn into a small
// one.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// The byte column of `column` on `line`: tabs advance to the next multiple
// of `tab_width` (plus one), every other character by one column.
std::uint64_t byte_column(std::string_view line, std::uint64_t column, std::uint64_t tab_width) {
    // A visual column becomes a 1-based byte column. With tab_width 8 and the line "\tx", the tab
    // at visual 1 reaches 9, so column 9 gives byte 2 (the 'x'), while column 5 lands inside the
    // tab's stretch and gives byte 1.
    const std::uint64_t target = std::max<std::uint64_t>(column, 1);
    std::uint64_t visual = 1;
    std::size_t pos = 0;
    while (pos < line.size()) {
        if (visual >= target) return pos + 1;
        // The max with 1 keeps pos advancing by at least one byte per step.
        const std::size_t length = std::max<std::size_t>(utf8_char_length(line, pos), 1);
        const std::uint64_t next = line[pos] == '\t' ? (visual - 1) / tab_width * tab_width + tab_width + 1
                                                     : visual + 1;
        if (next > target) return pos + 1;  // inside a tab's stretch
        visual = next;
        pos += length;
    }
    // A column past the line's end keeps its excess: for "abc" and column 6 the walk ends at
    // visual 4, giving 4 + 2 = 6.
    return saturating_add(line.size() + 1, target - visual);
}

// Whether some line of `script` is a `chmod =NNN ...` command, which
// ShellCheck mistakes for an assignment (SC2283).
bool has_numeric_chmod_assignment(std::string_view script) {
    // Lines are split at "\n" and a trailing "\r" is dropped, so "\r\n" scripts compare the same.
    for (std::string_view line : split(script, '\n')) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        WhiteSpaceWords words(line);
        const auto first = words.next();
        if (!first || *first != "chmod") continue;
        const auto second = words.next();
        if (!second || !second->starts_with('=')) continue;
        // A bare "=" also matches, since all_of holds on an empty range.
        if (std::all_of(second->begin() + 1, second->end(), is_ascii_digit)) return true;
    }
    return false;
}

}  // namespace

Result<std::vector<Diagnostic>> parse_shellcheck_json(std::string_view output) {
    auto records = read_records(output, false);
    if (!records) return std::move(records).error();
    std::vector<Diagnostic> diagnostics;
    diagnostics.reserve(records->size());
    for (Record& record : *records) diagnostics.push_back(std::move(record.diagnostic));
    return diagnostics;
}

// The json1 "file" key is not written, so the text takes the plain array form that
// parse_shellcheck_json reads.
std::string shellcheck_json_text(const std::vector<Diagnostic>& diagnostics) {
    JsonValue array = JsonValue::array();
    for (const Diagnostic& d : diagnostics) {
        array.push_back({{"line", d.line},
                         {"endLine", d.end_line},
                         {"column", d.column},
                         {"endColumn", d.end_column},
                         {"level", d.level},
                         {"code", d.code},
                         {"message", d.message}});
    }
    // The texts came from ShellCheck's JSON, so they are valid UTF-8.
    return array.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

Result<std::vector<std::vector<Diagnostic>>> parse_shellcheck_json1(std::string_view output,
                                                                    const std::vector<std::string>& files) {
    auto records = read_records(output, true);
    if (!records) return std::move(records).error();
    // The map's views point into `files`; with a duplicated file name emplace keeps the first
    // index, so that file's list receives the diagnostics. Every file gets a list, empty when no
    // diagnostic names it.
    std::map<std::string_view, std::size_t> index;
    for (std::size_t i = 0; i < files.size(); ++i) index.emplace(files[i], i);
    std::vector<std::vector<Diagnostic>> out(files.size());
    for (Record& record : *records) {
        const auto entry = index.find(record.file);
        // A single diagnostic naming a file outside `files` fails the whole parse.
        if (entry == index.end()) return Error(fmt::format("a diagnostic names the unknown file \"{}\"", record.file));
        out[entry->second].push_back(std::move(record.diagnostic));
    }
    return out;
}

void convert_columns(std::vector<Diagnostic>& diagnostics, std::string_view script, ColumnConvention convention) {
    if (diagnostics.empty()) return;
    std::vector<std::string_view> lines = split(script, '\n');
    // The JSON form counts a tab as reaching the next multiple of 8; with width 1 a tab advances
    // one column like any other character, so the walk only maps characters to bytes.
    const std::uint64_t tab_width = convention == ColumnConvention::Json ? 8 : 1;
    auto line_text = [&lines](std::uint64_t line) {
        // Lines outside the script read as empty, and on an empty line a column keeps its value (0
        // becomes 1).
        return line >= 1 && line <= lines.size() ? lines[line - 1] : std::string_view{};
    };
    for (Diagnostic& d : diagnostics) {
        d.column = byte_column(line_text(d.line), d.column, tab_width);
        d.end_column = byte_column(line_text(d.end_line), d.end_column, tab_width);
    }
}

std::string shellcheck_code(std::uint64_t code) { return fmt::format("SC{:04}", code); }

std::optional<Finding> diagnostic_to_finding(const Diagnostic& diagnostic, const RunScript& script) {
    const std::uint64_t prelude = script.prelude_lines;
    // Diagnostics on prelude lines are dropped; line prelude + 1 is the first script line and maps
    // to line_map entry 0.
    if (diagnostic.line <= prelude) return std::nullopt;
    const ScriptLineMap& map = script.line_map;
    // The end is never before the start: positions compare as (line, column).
    std::uint64_t start_column = std::max<std::uint64_t>(diagnostic.column, 1);
    std::uint64_t end_line = diagnostic.end_line;
    std::uint64_t end_column = std::max<std::uint64_t>(diagnostic.end_column, 1);
    if (end_line < diagnostic.line || (end_line == diagnostic.line && end_column < start_column)) {
        end_line = diagnostic.line;
        end_column = start_column;
    }
    Finding finding;
    finding.rule = shellcheck_code(diagnostic.code);
    finding.message = diagnostic.message;
    finding.gribe = kShellcheckGribe;
    // Any level other than "error" or "warning" becomes Info.
    finding.severity = diagnostic.level == "error"     ? Severity::Error
                       : diagnostic.level == "warning" ? Severity::Warning
                                                       : Severity::Info;
    if (!map.empty()) {
        // Because end_line was raised to at least the start line, which exceeds prelude, neither
        // subtraction wraps. Indexes are clamped to the last entry, and the script column is added
        // onto the mapped line's starting column, so column 1 falls on start.column. With an empty
        // map the finding keeps its default position.
        const ScriptLine& start = map[std::min<std::uint64_t>(diagnostic.line - prelude - 1, map.size() - 1)];
        const ScriptLine& end = map[std::min<std::uint64_t>(end_line - prelude - 1, map.size() - 1)];
        finding.line = start.line;
        finding.column = saturating_add(start.column, start_column - 1);
        finding.end_line = end.line;
        finding.end_column = saturating_add(end.column, end_column - 1);
    }
    return finding;
}

std::optional<Finding> next_shellcheck_finding(const std::vector<Diagnostic>& diagnostics, std::size_t& next,
                                               const RunScript& script) {
    // The chmod scan runs at most once per call, and only when an SC2283 diagnostic is met; `next`
    // moves past skipped and dropped diagnostics too, so the caller can resume from it.
    std::optional<bool> chmod_guard;
    while (next < diagnostics.size()) {
        const Diagnostic& diagnostic = diagnostics[next++];
        if (diagnostic.code == 2283) {
            if (!chmod_guard) chmod_guard = has_numeric_chmod_assignment(script.script);
            if (*chmod_guard) continue;
        }
        if (auto finding = diagnostic_to_finding(diagnostic, script)) return finding;
    }
    return std::nullopt;
}

void drop_bash_only_shellcheck_findings(std::vector<Finding>& findings, bool ash_dialect) {
    // Other dialects keep every finding; for ash the rules SC3010, SC3020 and SC3060 are removed.
    if (!ash_dialect) return;
    std::erase_if(findings, [](const Finding& finding) {
        return finding.rule == "SC3010" || finding.rule == "SC3020" || finding.rule == "SC3060";
    });
}

std::vector<Finding> shellcheck_findings(const std::vector<Diagnostic>& diagnostics, const AnalysedRun& run) {
    std::vector<Finding> findings;
    // Each call advances `next`, so the loop visits every diagnostic once and stops when the
    // helper returns none.
    std::size_t next = 0;
    while (auto finding = next_shellcheck_finding(diagnostics, next, run.script))
        findings.push_back(std::move(*finding));
    drop_bash_only_shellcheck_findings(findings, run.ash_dialect);
    return findings;
}

}  // namespace kilnar
