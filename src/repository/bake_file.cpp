/*
 * Reads a Docker Bake file, JSON or HCL depending on its extension, into BakeTarget records keyed
 * by target name, resolves each target's `inherits` chain into one merged record, and registers
 * that target's Dockerfile and context with the discovery state. Parsing first builds plain
 * records. resolve_bake_target then lays parents under each target with merge_bake_target, sharing
 * one BakeResolutions map across all targets of the file so that a common parent is resolved once.
 * Parse failures and cyclic or missing inheritance become warnings in the discovery state. Inline
 * Dockerfiles, and contexts that resolve_local_context gives nothing for, are skipped without one.
 */
#include "repository/bake_file.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "formats/hcl.hpp"
#include "formats/hcl_eval.hpp"
#include "formats/json_reader.hpp"
#include "repository/build_definitions.hpp"
#include "support/environment.hpp"
#include "support/files.hpp"
#include "support/paths.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fs = std::filesystem;

namespace kilnar {

namespace {

// A value that is not an object gives an empty target. `inherits` may be one name or an array, and
// array items that are not strings are dropped. No written forms are recorded, since JSON values
// are never computed. Either spelling, `dockerfile-inline` or `dockerfile_inline`, marks the
// Dockerfile as inline, whatever its value.
BakeTarget json_target(const JsonValue& value) {
    BakeTarget target;
    if (!value.is_object()) return target;
    if (const auto inherits = value.find("inherits"); inherits != value.end()) {
        if (inherits->is_string()) {
            target.inherits.push_back(inherits->get<std::string>());
        } else if (inherits->is_array()) {
            for (const JsonValue& name : *inherits) {
                if (name.is_string()) target.inherits.push_back(name.get<std::string>());
            }
        }
    }
    if (const auto context = value.find("context"); context != value.end() && context->is_string()) {
        target.context = context->get<std::string>();
    }
    if (const auto dockerfile = value.find("dockerfile"); dockerfile != value.end() && dockerfile->is_string()) {
        target.dockerfile = dockerfile->get<std::string>();
    }
    target.inline_dockerfile = value.contains("dockerfile-inline") || value.contains("dockerfile_inline");
    return target;
}

// The value of the block's first attribute `name`, when it evaluates.
std::optional<HclValue> attribute_value(const HclBody& body, std::string_view name, const HclVariables& variables) {
    // An attribute whose expression fails to evaluate counts as absent, just as one that is not
    // written at all.
    const HclAttribute* attribute = body.find_attribute(name);
    if (attribute == nullptr) return std::nullopt;
    auto value = evaluate_hcl(*attribute->value, variables);
    if (!value) return std::nullopt;
    return std::move(*value);
}

std::optional<std::string> text_attribute(const HclBody& body, std::string_view name, const HclVariables& variables) {
    // Non-string values, such as a number or a tuple, count as absent, so the caller falls back to
    // its default.
    auto value = attribute_value(body, name, variables);
    if (!value || !value->is_string()) return std::nullopt;
    return value->as_string();
}

// Whether the expression is text as written, with nothing computed.
bool is_plain_text(const HclExpression& expression) {
    // A quoted string is a template of literal parts. Any interpolation, e.g. "${DIR}/Dockerfile",
    // adds a non-literal part and makes the expression computed.
    if (expression.kind == HclExprKind::Literal) return true;
    return expression.kind == HclExprKind::Template &&
           std::all_of(expression.children.begin(), expression.children.end(),
                       [](const HclExpression* part) { return part->kind == HclExprKind::Literal; });
}

// The attribute's expression as the file writes it, to the end of its line,
// when its value is computed; nothing for plain text.
std::optional<std::string> written_attribute(std::string_view text, const HclBody& body, std::string_view name) {
    const HclAttribute* attribute = body.find_attribute(name);
    if (attribute == nullptr || is_plain_text(*attribute->value)) return std::nullopt;
    const HclPosition at = attribute->value->position;
    std::size_t start = 0;
    for (std::size_t line = 1; line < at.line && start < text.size(); ++line) {
        // When no further line feed exists, this puts start past the end, which stops both loops;
        // the clamp below brings it back into range.
        start = std::min(text.find('\n', start), text.size()) + 1;
    }
    for (std::size_t column = 1; column < at.column && start < text.size(); ++column) {
        start += std::max<std::size_t>(1, utf8_char_length(text, start));
    }
    start = std::min(start, text.size());
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view written = trim_ascii_white_space(text.substr(start, end - start));
    // A path is shown without the quotes of its template.
    if (written.size() >= 2 && written.front() == '"' && written.back() == '"') {
        // E.g. "${DIR}/Dockerfile" is shown as ${DIR}/Dockerfile.
        written = written.substr(1, written.size() - 2);
    }
    return std::string(written);
}

BakeTarget hcl_target(std::string_view text, const HclBody& body, const HclVariables& variables) {
    // `variables` holds only the `variable` blocks written above this target. Written forms are
    // looked up only when the value evaluated to a string, so a written form never appears without
    // a value. Only the dash spelling `dockerfile-inline` is checked here, and only for its
    // presence.
    BakeTarget target;
    if (const auto inherits = attribute_value(body, "inherits", variables)) {
        if (inherits->is_string()) {
            target.inherits.push_back(inherits->as_string());
        } else if (inherits->kind() == HclValueKind::Tuple) {
            for (const HclValue& name : inherits->items()) {
                if (name.is_string()) target.inherits.push_back(name.as_string());
            }
        }
    }
    target.context = text_attribute(body, "context", variables);
    target.dockerfile = text_attribute(body, "dockerfile", variables);
    if (target.context) target.context_written = written_attribute(text, body, "context");
    if (target.dockerfile) target.dockerfile_written = written_attribute(text, body, "dockerfile");
    target.inline_dockerfile = body.find_attribute("dockerfile-inline") != nullptr;
    return target;
}

// The Dockerfile path as the file writes it, when a value was computed
// into it.
std::optional<fs::path> written_dockerfile(const fs::path& directory, const BakeTarget& target) {
    // Nothing when neither attribute was computed. Otherwise each part takes its written form
    // where there is one, else its value or default. E.g. context "${SRC}" with no dockerfile
    // gives directory/${SRC}/Dockerfile. An absolute Dockerfile value with no written form is kept
    // whole, as read_bake_file does not join an absolute Dockerfile to the context.
    if (!target.context_written && !target.dockerfile_written) return std::nullopt;
    const fs::path dockerfile(target.dockerfile_written.value_or(target.dockerfile.value_or("Dockerfile")));
    if (!target.dockerfile_written && dockerfile.is_absolute()) return dockerfile;
    return directory / target.context_written.value_or(target.context.value_or(".")) / dockerfile;
}

}  // namespace

// A document that is not an object, or that has no object `target`, yields no targets rather than
// an error. Each member of `target` becomes one entry under its key.
Result<BakeTargets> read_bake_json(std::string_view text) {
    auto parsed = parse_json(text);
    if (!parsed) return std::move(parsed).error();
    const JsonValue& document = *parsed;
    BakeTargets targets;
    if (!document.is_object()) return targets;
    const auto target = document.find("target");
    if (target == document.end() || !target->is_object()) return targets;
    for (const auto& [name, value] : target->items()) targets[name] = json_target(value);
    return targets;
}

// Blocks are read in written order and the variables map grows as they go, so a target, or a
// variable's default, sees only the variables declared above it. An environment value is used only
// when it is valid UTF-8; otherwise `default` is evaluated. A variable with neither stays
// undefined. Unlabelled blocks are skipped, and a repeated target name overwrites the earlier
// entry.
Result<BakeTargets> read_bake_hcl(std::string_view text) {
    auto file = parse_hcl(text);
    if (!file) return std::move(file).error();
    HclVariables variables;
    BakeTargets targets;
    for (const HclBlock& block : file->body().blocks) {
        if (block.labels.empty()) continue;
        const std::string& name = block.labels.front();
        if (block.type == "variable") {
            if (auto value = environment_variable(name); value && is_valid_utf8(*value)) {
                variables[name] = HclValue::string(std::move(*value));
            } else if (auto fallback = attribute_value(block.body, "default", variables)) {
                variables[name] = std::move(*fallback);
            }
        } else if (block.type == "target") {
            targets[name] = hcl_target(text, block.body, variables);
        }
    }
    return targets;
}

void merge_bake_target(BakeTarget& result, const BakeTarget& layer) {
    // Each written form travels with its value, so a warning never pairs one layer's value with
    // another layer's spelling. The inline test runs after the file test, so a layer that sets
    // both ends up inline.
    if (layer.context) {
        result.context = layer.context;
        result.context_written = layer.context_written;
    }
    if (layer.dockerfile) {
        result.dockerfile = layer.dockerfile;
        result.dockerfile_written = layer.dockerfile_written;
        result.inline_dockerfile = false;
    }
    if (layer.inline_dockerfile) {
        result.dockerfile.reset();
        result.dockerfile_written.reset();
        result.inline_dockerfile = true;
    }
}

std::optional<BakeTarget> resolve_bake_target(std::string_view name, const BakeTargets& targets,
                                              BakeResolutions& resolutions) {
    // A name resolved before, whether it succeeded or failed, is answered from the map without
    // walking again.
    if (const auto done = resolutions.find(name); done != resolutions.end()) return done->second;
    // One frame per target being resolved: its map entry, the index of the next parent to visit,
    // and the parents merged so far.
    struct Frame {
        BakeTargets::const_iterator target;
        std::size_t next_parent = 0;
        BakeTarget result;
    };
    std::vector<Frame> stack;
    // Names of the targets on the stack; a parent found here closes a cycle. The keys view the
    // targets map's own keys, which outlive the walk.
    std::map<std::string_view, bool, std::less<>> in_progress;
    // A cycle or a missing name fails every target on the stack: each of
    // them reaches the failure on its own too.
    const auto fail_stack = [&] {
        for (const Frame& frame : stack) resolutions[frame.target->first] = std::nullopt;
        return std::nullopt;
    };
    const auto push = [&](std::string_view wanted) {
        const auto found = targets.find(wanted);
        if (found == targets.end() || in_progress.contains(wanted)) return false;
        in_progress[found->first] = true;
        stack.push_back({found, 0, {}});
        return true;
    };
    // An unknown starting name returns nothing and leaves no entry in resolutions.
    if (!push(name)) return std::nullopt;
    while (true) {
        // Taken afresh on each pass, since a push may move the frames.
        Frame& frame = stack.back();
        const BakeTarget& own = frame.target->second;
        // Parents are visited in written order and each is merged as soon as it resolves, so later
        // parents override earlier ones, and the target's own settings, merged last, override all
        // of them. Example: A inherits [B, C] and B inherits C. C resolves inside B; B is stored
        // and merged into A; then C is found in resolutions and merged into A again; then A's own
        // settings are merged.
        if (frame.next_parent < own.inherits.size()) {
            const std::string& parent = own.inherits[frame.next_parent++];
            if (const auto done = resolutions.find(parent); done != resolutions.end()) {
                if (!done->second) return fail_stack();
                merge_bake_target(frame.result, *done->second);
                continue;
            }
            if (!push(parent)) return fail_stack();
            continue;
        }
        merge_bake_target(frame.result, own);
        in_progress.erase(frame.target->first);
        // The stored result is used by reference: std::map entries stay in place while other
        // entries are added.
        const auto& resolved = resolutions[frame.target->first] = std::move(frame.result);
        stack.pop_back();
        if (stack.empty()) return resolved;
        merge_bake_target(stack.back().result, *resolved);
    }
}

// Targets are visited in name order and share one resolutions map. A target's context is resolved
// against the Bake file's directory, and its Dockerfile is joined to that context unless it is
// absolute.
void read_bake_file(const fs::path& file, DiscoveryState& state) {
    const auto text = read_definition_text(file, "Bake file", state);
    if (!text) return;
    auto targets = file.extension() == ".json" ? read_bake_json(*text) : read_bake_hcl(*text);
    if (!targets) {
        state.warnings.push_back(
            fmt::format("cannot parse Bake file '{}': {}", joined_path_text(file), targets.error().message()));
        return;
    }
    const fs::path directory = parent_directory(file);
    BakeResolutions resolutions;
    for (const auto& [name, target] : *targets) {
        const auto resolved = resolve_bake_target(name, *targets, resolutions);
        if (!resolved) {
            state.warnings.push_back(
                fmt::format("Bake target {} in '{}' has cyclic or missing inheritance", name, joined_path_text(file)));
            continue;
        }
        // An inline Dockerfile has no file to lint.
        if (resolved->inline_dockerfile) continue;
        const auto context = resolve_local_context(directory, resolved->context.value_or("."));
        if (!context) continue;
        const fs::path dockerfile(resolved->dockerfile.value_or("Dockerfile"));
        register_build_file(state, dockerfile.is_absolute() ? dockerfile : *context / dockerfile, *context, "Bake",
                            file, written_dockerfile(directory, *resolved));
    }
}

}  // namespace kilnar
