/*
 * Works out the settings that apply to one Dockerfile. It starts from the configuration's own
 * settings. Each override block whose patterns match the target then contributes a layer, built
 * from the block's preset and its written keys and merged over the result, in block order. The
 * target's path texts are computed once and reused for every block, and the final result must pass
 * validation.
 */
#include "config/path_settings.hpp"

#include <fmt/format.h>

#include <optional>

#include "config/merge.hpp"
#include "config/validation.hpp"

namespace kilnar {
namespace {

// The texts of one target that patterns are matched against.
struct TargetTexts {
    std::filesystem::path resolved;
    std::string full;
    std::optional<std::string> cwd_relative;
};

std::optional<std::string> slashed_relative(const std::filesystem::path& path, const std::filesystem::path& dir) {
    auto relative = relative_path_text(path, dir);
    if (!relative) return std::nullopt;
    return slash_path(std::filesystem::path(*relative));
}

// A target that does not exist keeps its absolute, unresolved form.
Result<TargetTexts> target_texts(const std::filesystem::path& target, const CurrentDir& cwd) {
    auto absolute = absolute_config_path(target, cwd);
    if (!absolute) return std::move(absolute).error();
    auto canonical = canonical_path(*absolute);
    std::filesystem::path resolved = canonical ? std::move(*canonical) : *absolute;
    // When no current directory is known, the cwd-relative text is taken against ".".
    const std::filesystem::path current = cwd ? *cwd : std::filesystem::path(".");
    std::string full = slash_path(resolved);
    // When no relative form exists, that text is left unset and never matched.
    auto cwd_relative = slashed_relative(resolved, current);
    return TargetTexts{std::move(resolved), std::move(full), std::move(cwd_relative)};
}

Result<bool> block_matches(const PathOverride& block, const TargetTexts& texts) {
    const auto base_relative = slashed_relative(texts.resolved, block.base_dir);
    for (const auto& pattern : block.paths) {
        // Patterns compile in order at each call, so an invalid pattern fails the lookup only when
        // no earlier pattern of the block matched.
        auto glob = compile_override_pattern(pattern);
        if (!glob) return std::move(glob).error();
        // Any one of the three texts matching is enough. The base-relative text lets a pattern
        // apply from the directory of the file that declared the block.
        if (glob->matches(texts.full) || (base_relative && glob->matches(*base_relative)) ||
            (texts.cwd_relative && glob->matches(*texts.cwd_relative))) {
            return true;
        }
    }
    return false;
}

}  // namespace

Result<Glob> compile_override_pattern(std::string_view pattern) {
    return Glob::compile(pattern).context(fmt::format("Invalid path override glob pattern '{}'", pattern));
}

Result<Settings> settings_for_path(const KilnarConfig& config, const std::filesystem::path& target,
                                   const CurrentDir& cwd) {
    Settings result = config.settings;
    // The target is resolved once the first block needs it; without blocks
    // nothing is resolved.
    std::optional<TargetTexts> texts;
    for (const auto& block : config.overrides) {
        if (!texts) {
            auto computed = target_texts(target, cwd);
            if (!computed) return std::move(computed).error();
            texts = std::move(*computed);
        }
        auto matched = block_matches(block, *texts);
        if (!matched) return std::move(matched).error();
        if (!*matched) continue;
        auto layer = preset_settings(block.preset);
        if (!layer) return std::move(layer).error();
        // The block's written keys go over its preset first, and only then is the finished layer
        // merged. Tightening therefore applies between a block and the result so far, but not
        // between a preset and its own block.
        overlay_settings(*layer, block.settings);
        merge_settings(result, std::move(*layer));
    }
    if (Status status = validate_settings(result, "effective configuration"); !status) return std::move(status).error();
    return result;
}

Result<Settings> settings_for_path(const KilnarConfig& config, const std::filesystem::path& target) {
    return settings_for_path(config, target, current_dir());
}

}  // namespace kilnar
