#pragma once
// One target's part of a whole-run report in the formats CI services read
// (GitLab Code Quality, JUnit XML, Checkstyle XML): rendered on the worker
// that linted the target, kept in the run's TextStore, and joined in target
// order once every target is done, as the JSON report's parts are.
//
// Typical use:
//     TextStore store;
//     parts.push_back(report_part(OutputFormat::Junit, view, store));    // on any thread
//     parts.push_back(failure_part(OutputFormat::Junit, failure, store));
//     print_report_parts(OutputFormat::Junit, parts);                    // once, in target order
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "output/json_text.hpp"
#include "output/report_view.hpp"
#include "records/run_modes.hpp"
#include "support/text_store.hpp"

namespace kilnar {

struct ReportPart {
    std::string_view text = {};     // the rendered part; empty when it adds nothing
    std::string_view display = {};  // the display path of the file (output/fingerprint.hpp)
    std::uint64_t findings = 0;
    bool failed = false;  // the target could not be linted
};

// Where a document of parts goes: into a text, or out to a stream with the
// parts written from where they stand in the store.
class DocumentSink {
public:
    explicit DocumentSink(std::string& text) : text_(&text) {}
    explicit DocumentSink(GatheredOutput& output) : output_(&output) {}
    // A text that may be gone once the call returns.
    void copy(std::string_view text) {
        if (text_ != nullptr) text_->append(text);
        else output_->copy(text);
    }
    // A text that stays where it is until the document is written.
    void refer(std::string_view text) {
        if (text_ != nullptr) text_->append(text);
        else output_->refer(text);
    }

private:
    std::string* text_ = nullptr;
    GatheredOutput* output_ = nullptr;
};

// Whether the format's report is made of ReportParts.
bool is_part_format(OutputFormat format);

// The part of one linted file, or of a target that could not be linted, in
// a format for which is_part_format holds.
ReportPart report_part(OutputFormat format, const ReportView& report, TextStore& store);
ReportPart failure_part(OutputFormat format, const TargetFailure& failure, TextStore& store);

// The whole document of the parts, with its final line feed.
std::string render_report_parts(OutputFormat format, std::span<const ReportPart> parts);
void print_report_parts(OutputFormat format, std::span<const ReportPart> parts, std::FILE* out = stdout);

}  // namespace kilnar
