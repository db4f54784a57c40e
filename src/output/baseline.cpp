/*
 * Reads, checks, renders and writes the baseline file of accepted finding fingerprints. Loading
 * reads the file, parses it in object or two-element array form, and then checks the schema:
 * version 2 gets its own message, and any version other than 3 is refused. Writing gathers the
 * fingerprints of the reports into a sorted set and renders them as pretty JSON. Before an
 * existing regular file is replaced, its old content must be blank or shaped like a baseline. The
 * JsonReader's fail calls report each problem found while parsing.
 */
#include "output/baseline.hpp"

#include <optional>

#include <fmt/format.h>

#include "formats/json_reader.hpp"
#include "output/fingerprint.hpp"
#include "output/json_text.hpp"
#include "support/files.hpp"
#include "support/paths.hpp"
#include "support/project_files.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

// This is the only version that load_baseline accepts and that render_baseline writes.
constexpr std::uint32_t kSchemaVersion = 3;
// The version whose fingerprints hashed line and column numbers and the path
// relative to the current directory; its entries can no longer match.
constexpr std::uint32_t kPositionalSchemaVersion = 2;

// The strings are moved into the set rather than copied; duplicates collapse and the set orders
// them byte-wise.
BaselineSet fingerprint_set(std::vector<std::string> items) {
    return BaselineSet(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

BaselineDocument read_object_form(JsonReader& reader) {
    std::optional<std::uint32_t> version;
    std::optional<BaselineSet> fingerprints;
    // Keys may come in any order and unknown keys are skipped. A repeated known key fails instead
    // of silently overwriting the first value.
    reader.read_object([&](std::string_view key) {
        if (key == "schema_version") {
            if (version) reader.fail("duplicate field `schema_version`");
            version = reader.read_u32();
        } else if (key == "fingerprints") {
            if (fingerprints) reader.fail("duplicate field `fingerprints`");
            fingerprints = fingerprint_set(reader.read_string_array());
        } else {
            reader.skip_value();
        }
    });
    // These checks run only after the whole object has been read, so a missing field is reported
    // once the object has ended.
    if (!version) reader.fail("missing field `schema_version`");
    if (!fingerprints) reader.fail("missing field `fingerprints`");
    return {*version, std::move(*fingerprints)};
}

BaselineDocument read_array_form(JsonReader& reader) {
    BaselineDocument document;
    std::size_t count = 0;
    // count tracks the element position: 0 is the version and 1 is the list. Later elements are
    // skipped but still counted, so [3, ["sha256:a"], 0] ends with count 3 and fails the length
    // check.
    reader.read_sequence([&] {
        if (count == 0) document.schema_version = reader.read_u32();
        else if (count == 1) document.fingerprints = fingerprint_set(reader.read_string_array());
        else reader.skip_value();
        ++count;
    });
    if (count != 2) reader.fail(fmt::format("invalid length {}, expected an array of two elements", count));
    return document;
}

}  // namespace

Result<BaselineDocument> parse_baseline_document(std::string_view text) {
    return read_json_document<BaselineDocument>(text, [](JsonReader& reader) {
        BaselineDocument document;
        const int first = reader.peek_token();
        if (first == '{') document = read_object_form(reader);
        else if (first == '[') document = read_array_form(reader);
        else reader.fail_invalid_type("a baseline object");
        reader.expect_end();
        return document;
    });
}

Result<BaselineSet> load_baseline(const std::filesystem::path& path) {
    const std::string shown = path_text(path);
    auto text = read_project_text(path, project_boundary(path));
    if (!text) return std::move(text).error().context(fmt::format("Failed to read baseline '{}'", shown));
    auto document = parse_baseline_document(*text);
    if (!document) return std::move(document).error().context(fmt::format("Baseline '{}' is not valid JSON", shown));
    // Version 2 is tested before the general mismatch, so it gets the rewrite hint instead of the
    // generic unsupported-version message.
    if (document->schema_version == kPositionalSchemaVersion) {
        return Error(
            fmt::format("Baseline '{}' uses schema version 2, whose fingerprints this kilnar no longer "
                        "computes; rewrite it with --write-baseline",
                        shown));
    }
    if (document->schema_version != kSchemaVersion) {
        return Error(fmt::format("Baseline '{}' uses unsupported schema version {}", shown, document->schema_version));
    }
    return std::move(document->fingerprints);
}

void add_fingerprints(const ReportView& report, BaselineSet& fingerprints) {
    // Insertion drops fingerprints already in the set, so the same finding in two reports is
    // stored once.
    for (const Sha256Digest& digest : report.fingerprints) fingerprints.insert(fingerprint_text(digest));
}

std::string render_baseline(const BaselineSet& fingerprints) {
    std::string text;
    PrettyJson json(text);
    json.begin_object();
    json.member("schema_version", std::uint64_t{kSchemaVersion});
    json.key("fingerprints");
    json.begin_array();
    for (const std::string& fingerprint : fingerprints) json.string(fingerprint);
    json.end_array();
    json.end_object();
    text += '\n';
    return text;
}

Status write_baseline(const std::filesystem::path& path, std::span<const ReportView> reports) {
    BaselineSet fingerprints;
    for (const ReportView& report : reports) add_fingerprints(report, fingerprints);
    return write_baseline_fingerprints(path, fingerprints);
}

bool may_replace_with_baseline(std::string_view text) {
    // Text that already parses as a full baseline of any version passes without the looser second
    // read.
    if (trim_white_space(text).empty() || parse_baseline_document(text)) return true;
    // The looser pass accepts any object holding both keys, whatever their values; for example
    // {"schema_version": "x", "fingerprints": 1} is still accepted.
    auto recognised = read_json_document<bool>(text, [](JsonReader& reader) {
        if (reader.peek_token() != '{') reader.fail_invalid_type("an object");
        bool version = false;
        bool fingerprints = false;
        reader.read_object([&](std::string_view key) {
            // The flags only move to true, so a repeated key cannot clear them.
            version = version || key == "schema_version";
            fingerprints = fingerprints || key == "fingerprints";
            reader.skip_value();
        });
        reader.expect_end();
        return version && fingerprints;
    });
    // A parse failure in this pass counts as not a baseline.
    return recognised && *recognised;
}

namespace {

Status write_baseline_text(const std::filesystem::path& path, std::string_view text) {
    std::error_code error;
    // symlink_status does not follow a link, so a link is never read here. If the status cannot be
    // read, for example because the path does not exist, the check is skipped and the write goes
    // ahead.
    const auto status = std::filesystem::symlink_status(path, error);
    // A link or a special file is refused by the write itself.
    if (!error && std::filesystem::is_regular_file(status)) {
        const std::string shown = path_text(path);
        auto old = read_project_file(path, project_boundary(path));
        if (!old) {
            return Error(
                fmt::format("cannot read '{}' to check that it is a baseline file: {}", shown, old.error().message()));
        }
        // The old content is checked before writing, so a file given by mistake, such as a
        // Dockerfile, keeps its content.
        if (!may_replace_with_baseline(*old)) {
            return Error(fmt::format("'{}' exists and is not a baseline file; it was left unchanged", shown));
        }
    }
    return write_regular_file(path, text);
}

}  // namespace

Status write_baseline_fingerprints(const std::filesystem::path& path, const BaselineSet& fingerprints) {
    return write_baseline_text(path, render_baseline(fingerprints))
        .context(fmt::format("Failed to write baseline '{}'", path_text(path)));
}

}  // namespace kilnar
