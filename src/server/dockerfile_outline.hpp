#pragma once
// What the editing features read from one document: its parse, its build
// stages, and every place a stage name or an ARG/ENV variable is declared or
// used, as byte ranges of the parsed text (the text after any byte order
// mark).
//
// Names: stage names match without regard to ASCII case, as builds match
// them; variable names exactly. A symbol is a kind and a name: a stage
// name, or a variable name wherever in the file it is declared or used (a
// stage's ARG re-declares the global one of that name, and later stages
// inherit the ENV of the stages they build on), so renaming one renames
// every place of that name together.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/records.hpp"

namespace kilnar {

enum class SymbolKind { Stage, Variable };

struct Occurrence {
    SymbolKind kind = SymbolKind::Stage;
    std::string name;       // as written
    std::size_t start = 0;  // byte range of the name alone
    std::size_t end = 0;
    bool declaration = false;  // `FROM ... AS name`, `ARG name`, `ENV name=...`
};

struct StageOutline {
    std::size_t from = 0;             // index of its FROM instruction
    std::size_t last = 0;             // index of its last instruction
    std::string image;                // the base image word as written
    std::optional<std::size_t> name;  // index of its name's occurrence
};

class DockerfileOutline {
public:
    // `text`: the parsed text, which must outlive the outline.
    explicit DockerfileOutline(std::string_view text);

    std::string_view text() const { return text_; }
    const ParsedDockerfile& parsed() const { return parsed_; }
    const std::vector<StageOutline>& stages() const { return stages_; }
    const std::vector<Occurrence>& occurrences() const { return occurrences_; }

    // The occurrence whose name holds `offset` (its end included), if any.
    const Occurrence* at(std::size_t offset) const;
    // Every occurrence of the same symbol, in text order.
    std::vector<const Occurrence*> same_symbol(const Occurrence& occurrence) const;
    // Whether the symbol is declared in this file.
    bool is_declared(const Occurrence& occurrence) const;
    // The instruction that holds `offset`, if any.
    const Instruction* instruction_at(std::size_t offset) const;

private:
    void read_stage(std::size_t index);
    void read_declarations(const Instruction& instruction);
    void read_references(const Instruction& instruction);
    void add(SymbolKind kind, std::string_view name, std::size_t start, bool declaration);
    // A use of `name` at `start` when it names a stage of the file.
    void add_stage_reference(std::string_view name, std::size_t start);

    std::string_view text_;
    ParsedDockerfile parsed_;
    std::vector<StageOutline> stages_;
    std::vector<Occurrence> occurrences_;
};

// Whether two names of `kind` are the same symbol.
bool same_name(SymbolKind kind, std::string_view a, std::string_view b);

// Whether `name` is a valid name for a symbol of `kind`: a stage name
// (a letter, then letters, digits, '-', '_' and '.') or a variable name (a
// letter or '_', then letters, digits and '_').
bool is_valid_name(SymbolKind kind, std::string_view name);

}  // namespace kilnar
