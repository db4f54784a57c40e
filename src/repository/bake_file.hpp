#pragma once
// Bake files (docker-bake*.hcl and docker-bake*.json): every target's
// Dockerfile becomes a lint target whose context is the target's context,
// after `inherits` is resolved. In HCL, `variable` blocks (their value from
// the environment, else their `default`) feed the evaluation of a target's
// `inherits`, `context` and `dockerfile`; no functions are defined. JSON
// values are taken literally.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repository/discovery.hpp"
#include "support/error.hpp"

namespace kilnar {

struct BakeTarget {
    std::vector<std::string> inherits;
    std::optional<std::string> context;
    std::optional<std::string> dockerfile;
    bool inline_dockerfile = false;
    // `context` and `dockerfile` as the file writes them, when their value
    // was computed (a variable may come from the environment and hold a
    // secret): warnings show these.
    std::optional<std::string> context_written{};
    std::optional<std::string> dockerfile_written{};

    friend bool operator==(const BakeTarget&, const BakeTarget&) = default;
};

// By target name; a later definition of a name replaces the earlier one.
using BakeTargets = std::map<std::string, BakeTarget, std::less<>>;

// The targets of a Bake file's text; fails with the parser's error text.
Result<BakeTargets> read_bake_json(std::string_view text);
Result<BakeTargets> read_bake_hcl(std::string_view text);

// Lays `layer` over `result`: its context and Dockerfile replace, and an
// inline Dockerfile drops the file one (and a file one the inline one).
void merge_bake_target(BakeTarget& result, const BakeTarget& layer);

// Resolved targets of one file, each resolved once; none marks a target
// whose inheritance is cyclic or names a target that does not exist.
using BakeResolutions = std::map<std::string, std::optional<BakeTarget>, std::less<>>;

// The target `name` with everything it inherits merged in (parents in
// written order, then its own settings). Walks the inheritance with a stack
// of its own, so chains of any length resolve without deep recursion.
std::optional<BakeTarget> resolve_bake_target(std::string_view name, const BakeTargets& targets,
                                              BakeResolutions& resolutions);

void read_bake_file(const std::filesystem::path& file, DiscoveryState& state);

}  // namespace kilnar
