/*
 * Builds the outline of one document in a fixed order. The constructor parses the text, opens a
 * stage at each FROM and extends the current stage's last index, then collects each instruction's
 * declarations and references through add. add keeps only names that appear verbatim at their
 * offset. Occurrences are then sorted by start, and each stage's name, which held its offset until
 * then, becomes an index into the sorted list. at and instruction_at binary-search by start offset
 * and rely on that order.
 */
#include "server/dockerfile_outline.hpp"

#include <algorithm>

#include "parser/parser.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

bool is_name_start(char c) { return is_ascii_letter(c) || c == '_'; }
bool is_name_char(char c) { return is_ascii_alphanumeric(c) || c == '_'; }

// The variable name that starts `text`, if it starts with one.
std::string_view leading_name(std::string_view text) {
    // For example "FOO_1=bar" yields "FOO_1"; text starting with a digit or '$' yields an empty
    // view.
    if (text.empty() || !is_name_start(text.front())) return {};
    std::size_t end = 1;
    while (end < text.size() && is_name_char(text[end])) ++end;
    return text.substr(0, end);
}

// The keywords whose exec form no shell reads: a `$` there is no reference.
bool is_unexpanded_exec_form(const Instruction& instruction) {
    const std::string_view keyword = instruction.keyword;
    // Shell-form RUN, CMD and ENTRYPOINT, and every other keyword, still yield references.
    return instruction.exec_form.is_json() && (keyword == "RUN" || keyword == "CMD" || keyword == "ENTRYPOINT");
}

}  // namespace

bool same_name(SymbolKind kind, std::string_view a, std::string_view b) {
    // For example "Build" and "build" are one stage, while FOO and foo are two variables.
    return kind == SymbolKind::Stage ? ascii_iequals(a, b) : a == b;
}

bool is_valid_name(SymbolKind kind, std::string_view name) {
    if (name.empty()) return false;
    // The whole name must be one leading name, so "A-B" or "1A" is rejected.
    if (kind == SymbolKind::Variable) return leading_name(name).size() == name.size();
    if (!is_ascii_letter(name.front())) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return is_ascii_alphanumeric(c) || c == '-' || c == '_' || c == '.'; });
}

DockerfileOutline::DockerfileOutline(std::string_view text) : text_(text), parsed_(parse_dockerfile(text)) {
    const auto& instructions = parsed_.instructions;
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        // read_stage runs before last is set, so a new stage's last starts at its own FROM;
        // instructions before the first FROM belong to no stage.
        if (instructions[i].keyword == "FROM") read_stage(i);
        if (!stages_.empty()) stages_.back().last = i;
    }
    // Every stage declaration is recorded before any reference is read, so add_stage_reference
    // sees stage names from the whole file.
    for (const Instruction& instruction : instructions) {
        read_declarations(instruction);
        read_references(instruction);
    }
    std::sort(occurrences_.begin(), occurrences_.end(),
              [](const Occurrence& a, const Occurrence& b) { return a.start < b.start; });
    // The stages' name indexes, now that the list is in order.
    for (StageOutline& stage : stages_) {
        if (!stage.name) continue;
        const std::size_t start = stage.name.value();
        const auto found = std::find_if(occurrences_.begin(), occurrences_.end(),
                                        [&](const Occurrence& o) { return o.start == start && o.declaration; });
        // A name with no declaring occurrence at its offset becomes none.
        stage.name = found == occurrences_.end() ? std::nullopt
                                                 : std::optional<std::size_t>(found - occurrences_.begin());
    }
}

void DockerfileOutline::add(SymbolKind kind, std::string_view name, std::size_t start, bool declaration) {
    // Only a name written as it reads (no escape or line break inside it).
    if (name.empty() || start + name.size() > text_.size() || text_.substr(start, name.size()) != name) return;
    occurrences_.push_back({kind, std::string(name), start, start + name.size(), declaration});
}

void DockerfileOutline::read_stage(std::size_t index) {
    const Instruction& from = parsed_.instructions[index];
    StageOutline stage{index, index, {}, std::nullopt};
    // Flags lead the word list. For "FROM --platform=x img AS build", first is 1, so the image is
    // word 1, "AS" is word 2 and the name is word 3.
    const std::size_t first = from.flags.size();
    if (first < from.words.size()) stage.image = std::string(from.words.raw(first));
    if (first + 2 < from.words.size() && ascii_iequals(from.words.value(first + 1), "as")) {
        const ArgumentWord name = from.words[first + 2];
        if (is_valid_name(SymbolKind::Stage, name.raw)) {
            const std::size_t before = occurrences_.size();
            add(SymbolKind::Stage, name.raw, name.span.start_offset, true);
            // Until the list is sorted, the name's offset stands in for its index.
            if (occurrences_.size() > before) stage.name = name.span.start_offset;
        }
    }
    // A base that is an earlier stage.
    if (first < from.words.size()) {
        const ArgumentWord image = from.words[first];
        // The base counts as a stage reference only when that stage was declared earlier in the
        // text; "FROM build" before "FROM x AS build" stays an image.
        const bool earlier = std::any_of(occurrences_.begin(), occurrences_.end(), [&](const Occurrence& o) {
            return o.kind == SymbolKind::Stage && o.declaration && o.start < image.span.start_offset &&
                   same_name(SymbolKind::Stage, o.name, image.raw);
        });
        if (earlier) add(SymbolKind::Stage, image.raw, image.span.start_offset, false);
    }
    stages_.push_back(std::move(stage));
}

void DockerfileOutline::read_declarations(const Instruction& instruction) {
    const bool arg = instruction.keyword == "ARG";
    if (!arg && instruction.keyword != "ENV") return;
    const std::size_t first = instruction.flags.size();
    if (first >= instruction.words.size()) return;
    // The old form `ENV NAME value` declares its first word alone.
    const bool legacy_env = !arg && instruction.words.raw(first).find('=') == std::string_view::npos;
    for (std::size_t i = first; i < instruction.words.size(); ++i) {
        const ArgumentWord word = instruction.words[i];
        const std::string_view name = leading_name(word.raw);
        const std::string_view rest = word.raw.substr(name.size());
        // A bare name declares only for ARG or legacy ENV; otherwise the name must be followed by
        // '='. For example "ARG A B=2" declares A and B.
        if (!name.empty() && (rest.empty() ? (arg || legacy_env) : rest.front() == '=')) {
            add(SymbolKind::Variable, name, word.span.start_offset, true);
        }
        if (legacy_env) break;
    }
}

void DockerfileOutline::read_references(const Instruction& instruction) {
    if (!is_unexpanded_exec_form(instruction)) {
        for (const VariableReference& reference : instruction.variables) {
            // The start moves past "$" or "${", so the occurrence covers the name alone.
            add(SymbolKind::Variable, reference.name, reference.span.start_offset + (reference.braced ? 2 : 1), false);
        }
    }
    for (const Heredoc& heredoc : instruction.heredocs) {
        // Heredocs not marked for expansion hold no references and are skipped.
        if (!heredoc.expand) continue;
        const std::size_t start = heredoc.body_span.start_offset;
        const std::size_t end = std::min<std::size_t>(heredoc.body_span.end_offset, text_.size());
        for (std::size_t i = text_.find('$', start); i != std::string_view::npos && i < end;
             i = text_.find('$', i + 1)) {
            const bool braced = i + 1 < end && text_[i + 1] == '{';
            const std::size_t name_start = i + (braced ? 2 : 1);
            // When '$' is the last byte, the length works out to zero, and add drops the empty
            // name.
            const std::string_view name = leading_name(text_.substr(name_start, end - std::min(end, name_start)));
            add(SymbolKind::Variable, name, name_start, false);
        }
    }
    for (const InstructionFlag& flag : instruction.flags) {
        if (!flag.value || flag.value->empty()) continue;
        const std::size_t equals = flag.raw.find('=');
        if (equals == std::string_view::npos) continue;
        if (flag.name == "from") {
            // The offset points just after the flag's '=', where the stage name starts.
            add_stage_reference(*flag.value, flag.span.start_offset + equals + 1);
        } else if (flag.name == "mount") {
            // `--mount=type=bind,from=NAME,...`: a field `from` names a stage
            // too (field keys are read without regard to case).
            std::size_t field = equals + 1;
            // The <= bound lets the field after the last comma be read. For
            // "--mount=type=bind,from=build" the fields are "type=bind" and "from=build", giving
            // "build".
            while (field <= flag.raw.size()) {
                const std::size_t comma = std::min(flag.raw.find(',', field), flag.raw.size());
                const std::string_view text = flag.raw.substr(field, comma - field);
                if (text.size() > 5 && ascii_iequals(text.substr(0, 5), "from=")) {
                    add_stage_reference(text.substr(5), flag.span.start_offset + field + 5);
                }
                field = comma + 1;
            }
        }
    }
}

void DockerfileOutline::add_stage_reference(std::string_view name, std::size_t start) {
    const bool stage = std::any_of(occurrences_.begin(), occurrences_.end(), [&](const Occurrence& o) {
        return o.kind == SymbolKind::Stage && o.declaration && same_name(SymbolKind::Stage, o.name, name);
    });
    // Names that no stage declares are ignored, so "--from=alpine" adds nothing.
    if (stage) add(SymbolKind::Stage, name, start, false);
}

const Occurrence* DockerfileOutline::at(std::size_t offset) const {
    // upper_bound finds the first occurrence starting after offset, and the one before it is the
    // last that starts at or before it. With names at 10–13 and 20–25, offset 13 hits the first
    // and 15 hits nothing.
    const auto it = std::upper_bound(occurrences_.begin(), occurrences_.end(), offset,
                                     [](std::size_t at, const Occurrence& o) { return at < o.start; });
    if (it == occurrences_.begin()) return nullptr;
    const Occurrence& candidate = *std::prev(it);
    return offset <= candidate.end ? &candidate : nullptr;
}

std::vector<const Occurrence*> DockerfileOutline::same_symbol(const Occurrence& occurrence) const {
    std::vector<const Occurrence*> found;
    for (const Occurrence& o : occurrences_) {
        // The scan keeps the sorted text order of occurrences_.
        if (o.kind == occurrence.kind && same_name(o.kind, o.name, occurrence.name)) found.push_back(&o);
    }
    return found;
}

bool DockerfileOutline::is_declared(const Occurrence& occurrence) const {
    return std::any_of(occurrences_.begin(), occurrences_.end(), [&](const Occurrence& o) {
        return o.declaration && o.kind == occurrence.kind && same_name(o.kind, o.name, occurrence.name);
    });
}

const Instruction* DockerfileOutline::instruction_at(std::size_t offset) const {
    const auto& instructions = parsed_.instructions;
    // The same search as at, which relies on the parsed instructions being ordered by start
    // offset.
    const auto it = std::upper_bound(instructions.begin(), instructions.end(), offset,
                                     [](std::size_t at, const Instruction& i) { return at < i.span.start_offset; });
    if (it == instructions.begin()) return nullptr;
    const Instruction& candidate = *std::prev(it);
    return offset <= candidate.span.end_offset ? &candidate : nullptr;
}

}  // namespace kilnar
