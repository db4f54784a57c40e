// Remote script execution check: downloads piped into interpreters, and
// downloaded files that a RUN executes without a checksum check, followed
// across instructions, parent stages and COPY --from.
#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "rules/analysis/byte_range.hpp"
#include "rules/analysis/copy_arguments.hpp"
#include "rules/analysis/download_scan.hpp"
#include "rules/analysis/raw_spans.hpp"
#include "rules/analysis/script_execution.hpp"
#include "rules/analysis/script_masks.hpp"
#include "rules/analysis/stage_runtime.hpp"
#include "rules/analysis/stage_walk.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf021 = catalogue_row("DF021");
constexpr std::string_view kMessage = "Executing a remotely downloaded script without verifying it";
constexpr std::string_view kGribe =
    "Executing a remote script directly: the technical equivalent of 'hold my beer'. You're downloading code from "
    "the internet and executing it blind, inside your container, and shipping it to prod. Your threat model is "
    "vibes.";

Finding remote_script_finding(const Span& span) { return kDf021.finding(span, kMessage, kGribe); }

// One stage's downloaded files that no RUN of the stage has executed yet: by
// key (a path or a file name), the span of the downloader word that wrote it.
class StageDownloads {
public:
    // A present key gets the new span. Empty keys name no file.
    void insert(const std::string& key, const Span& span) {
        if (key.empty()) return;
        const auto [entry, inserted] = spans_.insert_or_assign(key, span);
        if (!inserted) return;
        const std::string_view name = download_file_name(key);
        names_.add(name);
        if (!name.empty()) keys_by_name_[FileNameSet::key_of(name)].insert(key);
    }

    void erase(const std::string& key) {
        if (spans_.erase(key) == 0) return;
        const std::string_view name = download_file_name(key);
        names_.remove(name);
        if (name.empty()) return;
        const auto entry = keys_by_name_.find(FileNameSet::key_of(name));
        if (entry == keys_by_name_.end()) return;
        entry->second.erase(key);
        if (entry->second.empty()) keys_by_name_.erase(entry);
    }

    const Span* find(std::string_view key) const {
        const auto entry = spans_.find(key);
        return entry == spans_.end() ? nullptr : &entry->second;
    }

    // The file names of all keys, for one pass over a script.
    const FileNameSet& names() const { return names_; }

    // The keys whose file name reports under `name_key` (see FileNameSet::key_of).
    std::vector<std::string> keys_named(const std::string& name_key) const {
        const auto entry = keys_by_name_.find(name_key);
        if (entry == keys_by_name_.end()) return {};
        return {entry->second.begin(), entry->second.end()};
    }

private:
    std::map<std::string, Span, std::less<>> spans_;
    FileNameSet names_;
    std::unordered_map<std::string, std::set<std::string>> keys_by_name_;
};

// An unsigned decimal number with an optional leading "+".
std::optional<std::size_t> stage_number(std::string_view value) {
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return static_cast<std::size_t>(number);
}

// The earlier stage each FROM builds on (by alias) and each COPY --from
// reads (by alias, else by number), and the last instruction that reads each
// stage: after it, nothing needs that stage's table any more.
struct StageReads {
    std::vector<std::optional<std::size_t>> stage_read;  // per instruction
    std::vector<std::size_t> last_reader;                // per stage

    bool is_last_read(std::size_t instruction) const {
        const std::optional<std::size_t>& stage = stage_read[instruction];
        return stage && last_reader[*stage] == instruction;
    }
};

std::optional<std::size_t> copy_source_stage(const Instruction& copy, const StageTable<std::size_t>& aliases,
                                             std::size_t stage_count) {
    const auto flag = std::find_if(copy.flags.begin(), copy.flags.end(),
                                   [](const InstructionFlag& f) { return ascii_iequals(f.name, "from"); });
    if (flag == copy.flags.end() || !flag->value || flag->value->empty()) return std::nullopt;
    const std::size_t* named = aliases.find(*flag->value);
    const std::optional<std::size_t> stage = named ? std::optional<std::size_t>(*named) : stage_number(*flag->value);
    if (!stage || *stage >= stage_count) return std::nullopt;
    return stage;
}

StageReads find_stage_reads(const std::vector<Instruction>& instructions) {
    StageReads reads;
    reads.stage_read.resize(instructions.size());
    StageTable<std::size_t> aliases;
    std::size_t stage_count = 0;
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const Instruction& instruction = instructions[i];
        if (instruction.keyword == "FROM") {
            if (const auto from = parse_from_arguments(instruction.arguments)) {
                if (const std::size_t* parent = aliases.find(from->image)) reads.stage_read[i] = *parent;
                if (from->alias) aliases.store(*from->alias, stage_count);
            }
            ++stage_count;
        } else if (instruction.keyword == "COPY" && stage_count > 0) {
            reads.stage_read[i] = copy_source_stage(instruction, aliases, stage_count);
        }
    }
    reads.last_reader.assign(stage_count, 0);
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        if (reads.stage_read[i]) reads.last_reader[*reads.stage_read[i]] = i;
    }
    return reads;
}

// The stages seen so far. A stage built on an earlier one shares its table
// until the current stage changes it; a stage that nothing reads any more
// lets go of its table, so a chain of stages copies nothing.
class StageList {
public:
    void start_stage(std::optional<std::size_t> parent) {
        stages_.push_back(parent ? stages_[*parent] : std::make_shared<StageDownloads>());
    }

    bool has_current() const { return !stages_.empty(); }
    std::size_t current_index() const { return stages_.size() - 1; }
    const StageDownloads& stage(std::size_t index) const { return *stages_[index]; }
    const StageDownloads& current() const { return *stages_.back(); }

    StageDownloads& current_for_change() {
        std::shared_ptr<StageDownloads>& current = stages_.back();
        if (current.use_count() > 1) current = std::make_shared<StageDownloads>(*current);
        return *current;
    }

    // No later instruction reads the stage.
    void release(std::size_t index) {
        if (index != current_index()) stages_[index].reset();
    }

private:
    std::vector<std::shared_ptr<StageDownloads>> stages_;
};

void insert_with_file_name(StageDownloads& stage, const std::string& key, const Span& span) {
    stage.insert(key, span);
    stage.insert(std::string(download_file_name(key)), span);
}

void apply_from(StageList& stages, const StageReads& reads, std::size_t index) {
    stages.start_stage(reads.stage_read[index]);
    if (reads.is_last_read(index)) stages.release(*reads.stage_read[index]);
}

// COPY --from brings the downloads it copies into the current stage, under
// their new names.
void apply_copy(StageList& stages, const StageReads& reads, const Instruction& copy, std::size_t index) {
    const std::optional<std::size_t> source_stage = reads.stage_read[index];
    if (!source_stage) return;
    const std::vector<std::string_view> operands = copy_arguments(copy);
    std::vector<std::pair<std::string, Span>> copied;
    const StageDownloads& source = stages.stage(*source_stage);
    for (std::size_t i = 0; i + 1 < operands.size(); ++i) {
        const std::string_view name = download_file_name(operands[i]);
        const Span* span = source.find(operands[i]);
        if (!span) span = source.find(name);
        if (span) copied.emplace_back(std::string(name), *span);
    }
    if (reads.is_last_read(index)) stages.release(*source_stage);
    if (copied.empty()) return;
    const std::string destination(operands.back());
    const bool into_directory = destination == "." || destination == "./" || destination.ends_with('/');
    StageDownloads& current = stages.current_for_change();
    for (const auto& [name, span] : copied) insert_with_file_name(current, into_directory ? name : destination, span);
}

// Downloads of this RUN join the stage; every pending download the RUN
// executes leaves it, reported unless a checksum check stands before.
void apply_run(StageList& stages, const Instruction& run, std::string_view source, std::vector<Finding>& findings) {
    const DownloaderNeedles needles(run.raw);
    RawSpanCursor pipeline_spans(source, run);
    // A here-document body's line is a command: a download there feeds no
    // pipe on a later line.
    std::string body_commands;
    if (!run.heredocs.empty() && needles.any()) {
        body_commands = run.raw;
        blank_continued_line_breaks(body_commands, run);
        line_feeds_as_separators(body_commands);
    }
    const std::string_view pipelines = run.heredocs.empty() || !needles.any() ? run.raw : body_commands;
    for (const ByteRange& range : remote_script_pipeline_ranges(pipelines, needles)) {
        findings.push_back(remote_script_finding(pipeline_spans.span(range.start, range.end)));
    }
    if (!stages.has_current()) return;
    const std::vector<DownloadOutput> outputs = downloader_outputs(run.raw, needles);
    if (!outputs.empty()) {
        StageDownloads& stage = stages.current_for_change();
        RawSpanCursor output_spans(source, run);
        for (const DownloadOutput& output : outputs) {
            insert_with_file_name(stage, output.path, output_spans.span(output.start, output.end));
        }
    }
    if (stages.current().names().empty()) return;
    // A continuation line starts no command unless the text before it does:
    // its line break is blanked (offsets stay those of `raw`).
    std::string commands(run.raw);
    blank_continued_line_breaks(commands, run);
    const auto offsets = script_execution_offsets(commands, stages.current().names());
    if (offsets.empty()) return;
    const std::map<std::string, std::size_t> executed(offsets.begin(), offsets.end());
    StageDownloads& stage = stages.current_for_change();
    const ChecksumChecks checks(run.raw);
    for (const auto& [name_key, offset] : executed) {
        for (const std::string& key : stage.keys_named(name_key)) {
            if (!checks.verify(key, offset)) findings.push_back(remote_script_finding(*stage.find(key)));
            stage.erase(key);
        }
    }
}

// Drops each finding that repeats the line, column and rule of the one kept
// before it: a download found under its path and its file name is one.
void dedup_findings(std::vector<Finding>& findings) {
    const auto repeats = [](const Finding& a, const Finding& b) {
        return a.line == b.line && a.column == b.column && a.rule.view() == b.rule.view();
    };
    findings.erase(std::unique(findings.begin(), findings.end(), repeats), findings.end());
}

}  // namespace

// DF021: downloads piped into an interpreter, and downloaded files run without a checksum check.
std::vector<Finding> check_df021(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    const StageReads reads = find_stage_reads(instructions);
    StageList stages;
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const Instruction& instruction = instructions[i];
        if (instruction.keyword == "FROM") {
            apply_from(stages, reads, i);
        } else if (instruction.keyword == "COPY") {
            apply_copy(stages, reads, instruction, i);
        } else if (instruction.keyword == "RUN") {
            apply_run(stages, instruction, source, findings);
        }
    }
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    dedup_findings(findings);
    return findings;
}

}  // namespace kilnar
