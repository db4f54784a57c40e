// Parses arbitrary bytes as a YAML document and walks the tree with every
// alias followed, checking that the limits hold: the walk stays within the
// alias expansion and nesting limits, positions are real, and every reading
// helper accepts every node.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "formats/yaml.hpp"

namespace {

struct Walk {
    std::uint64_t visited = 0;
    std::size_t deepest = 0;
    std::size_t last_line = 0;
};

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void walk(const kilnar::YamlNode& node, std::size_t depth, Walk& state) {
    ++state.visited;
    if (node.line() == 0 || node.column() == 0 || node.line() > state.last_line) broken("position outside the text");
    if (node.is_sequence() || node.is_mapping()) {
        ++depth;
        state.deepest = std::max(state.deepest, depth);
        if (depth > kilnar::kYamlMaxDepth) broken("nesting beyond the limit");
    }
    (void)kilnar::describe_yaml_node(node);
    (void)kilnar::yaml_integer(node);
    (void)kilnar::yaml_float(node);
    (void)kilnar::is_yaml_tagged(node);
    for (const kilnar::YamlNode* item : node.items()) walk(*item, depth, state);
    for (const kilnar::YamlEntry& entry : node.entries()) {
        walk(*entry.key, depth, state);
        walk(*entry.value, depth, state);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto document = kilnar::parse_yaml_document(text);
    if (!document) {
        if (document.error().message().empty()) broken("empty error text");
        return 0;
    }
    Walk state;
    // Every line break takes a byte at least; the end of the stream may count
    // as one more line.
    state.last_line = size + 2;
    walk(document->root(), 0, state);
    // Every written node takes at least one byte of text, bar the empty
    // scalars a key or an indicator implies; aliases add at most the limit.
    if (state.visited > kilnar::kYamlMaxAliasExpansion + 2 * size + 2) broken("walk beyond the alias limit");
    return 0;
}
