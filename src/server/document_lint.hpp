#pragma once
// Linting an editor's document for the language server: the text as the
// editor holds it, under the configuration, per-path overrides, message
// overrides and build context that a command-line run on the document's
// path would use, and the findings as protocol diagnostics.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.hpp"
#include "formats/json_reader.hpp"
#include "run/run_request.hpp"
#include "server/build_contexts.hpp"
#include "server/text_document.hpp"
#include "shellcheck/result_cache.hpp"
#include "shellcheck/session.hpp"
#include "support/file_cache.hpp"

namespace kilnar {

struct DocumentSource {
    std::string text;                 // as the editor holds it, a byte order mark included
    std::optional<std::string> path;  // absolute, for a file: URI; none lints it as standard input
    // Where the command-line run would start: the workspace folder that
    // holds the document, else the document's own folder. Configuration and
    // the repository's message file are found from here upward.
    std::string run_directory;
    // The run directory is a workspace folder: the build context is the one
    // a run from there finds (else the document's folder, as for a file
    // named alone).
    bool in_workspace = false;
};

// The policy that a suppression comment of this document must meet.
struct SuppressionPolicy {
    bool enabled = true;  // inline suppressions are honoured at all
    bool requires_expiry = false;
    std::optional<std::uint64_t> max_days;
};

struct DocumentLint {
    JsonValue diagnostics = JsonValue::array();
    // ShellCheck is on for this document but was left out: a second lint
    // with it would add its findings.
    bool shellcheck_pending = false;
    SuppressionPolicy suppression;
};

// ShellCheck's answers kept between lints: the result cache on disk and
// the analyses of this server in memory (bounded). For one thread at a time.
// Recall only: it runs no ShellCheck, and answers what the cache holds.
class ShellcheckMemory {
public:
    explicit ShellcheckMemory(bool recall_only = false) : recall_only_(recall_only) {}

    ShellcheckSession& session(const KilnarConfig& config, const RunRequest& request);
    bool recall_only() const { return recall_only_; }

private:
    bool recall_only_;
    std::string key_;  // the cache folder and time limit the members were made for
    std::unique_ptr<FileCache> files_;
    std::unique_ptr<ShellcheckResultCache> cache_;
    std::unique_ptr<ShellcheckSession> session_;
};

// The most diagnostics one publish carries; a note at the top tells how
// many more there were.
inline constexpr std::size_t kMaxDiagnostics = 1000;

// Without `shellcheck` the lint leaves ShellCheck out (and says whether it
// was wanted); with a recall-only one, it has the findings of the RUNs whose
// answers are at hand (and says whether any was left out); with another,
// ShellCheck runs as the settings ask. With `contexts`, a document in a
// workspace gets the build context discovery gives it there. A
// configuration that fails to load becomes one error diagnostic at the top
// of the text. Past
// `max_diagnostics` findings, the rest are counted in a note.
DocumentLint lint_document(const RunRequest& request, const DocumentSource& source, PositionEncoding encoding,
                           ShellcheckMemory* shellcheck, BuildContexts* contexts = nullptr,
                           std::size_t max_diagnostics = kMaxDiagnostics);

// Whether a document is one the server lints: its file name is one a
// directory walk would lint, or its language is "dockerfile" or
// "containerfile" (any ASCII case).
bool is_lintable_document(const std::optional<std::string>& path, std::string_view language);

// "Error" 1, "Warning" 2, "Info" 3: the protocol's DiagnosticSeverity.
int diagnostic_severity(Severity severity);

// Between the findings' places in the linted text (1-based lines counted
// at line feeds, 1-based byte columns, after a byte order mark) and protocol
// positions in the editor's text.
class FindingPlaces {
public:
    // `text` must outlive the object.
    FindingPlaces(std::string_view text, PositionEncoding encoding);

    std::string_view linted_text() const { return text_.substr(bom_); }
    // A finding without a line covers the first line, one without a
    // column its whole line; a place past a line's end is its end.
    TextRange range(const Finding& finding) const;
    // The start of a finding line (the end of the text past the last).
    TextPosition line_start(std::uint64_t line) const;
    // The finding line that holds a protocol position.
    std::uint64_t line_at(TextPosition place) const;

private:
    std::size_t offset(std::uint64_t line, std::uint64_t column, bool end) const;
    TextPosition position(std::size_t offset) const { return lines_.position_of(text_, bom_ + offset, encoding_); }

    std::string_view text_;
    std::size_t bom_ = 0;
    PositionEncoding encoding_;
    LineStarts lines_;
    std::vector<std::size_t> feeds_;  // where each finding line of the linted text starts
};

}  // namespace kilnar
