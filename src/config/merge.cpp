/*
 * Builds settings layers and combines them. preset_settings gives a named preset's values, and
 * overlay_settings lays the keys written beside that preset over it, where a set key simply
 * replaces. merge_settings then lays the finished layer over everything below it: suppression and
 * label switches only tighten, and approved lists take their `extend-` companions. Both combining
 * steps share combine_shared_keys for the keys that behave the same at either stage. Lists are
 * united through extend_unique, which ignores ASCII case.
 */
#include "config/merge.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "support/text.hpp"

namespace kilnar {
namespace {

// An unset upper value leaves the lower one as it is. A set one replaces it whole, so a list
// written in a higher layer drops the lower list's entries.
template <typename T>
void replace_when_set(std::optional<T>& lower, std::optional<T> upper) {
    if (upper) lower = std::move(upper);
}

// Between layers a switch can only move one way: once `sticky` is reached
// in a lower layer, a higher one cannot leave it.
void tighten(std::optional<bool>& lower, std::optional<bool> upper, bool sticky) {
    if (!upper) return;
    // An optional equal to `sticky` must hold a value, so an unset lower simply takes the upper
    // value. With `sticky` true, lower true and upper false stays true, while lower false and
    // upper true becomes true.
    lower = lower == sticky ? sticky : *upper;
}

void insert_all(StringMap& lower, StringMap upper) {
    // Keys compare exactly, byte by byte, unlike the case-blind lists. On a shared key the upper
    // value wins.
    for (auto& [key, value] : upper) lower.insert_or_assign(key, std::move(value));
}

// An `approved-` list replaces the one below; its `extend-` companion of the
// same layer is then appended.
void merge_approved(std::optional<StringList>& lower, std::optional<StringList> upper,
                    std::optional<StringList> upper_extension) {
    replace_when_set(lower, std::move(upper));
    // The extension is appended after any replacement. It adds to the upper list when one is
    // written, and to the inherited list otherwise.
    extend_unique(lower, std::move(upper_extension));
}

// The keys that combine alike within a layer and between layers; the
// consumed values are moved out of `upper`.
void combine_shared_keys(Settings& lower, Settings& upper) {
    extend_unique(lower.skip, std::move(upper.skip));
    replace_when_set(lower.min_severity, std::move(upper.min_severity));
    replace_when_set(lower.fail_on, std::move(upper.fail_on));
    replace_when_set(lower.no_gribe, upper.no_gribe);
    replace_when_set(lower.no_fail, upper.no_fail);
    replace_when_set(lower.format, std::move(upper.format));
    replace_when_set(lower.categories, std::move(upper.categories));
    extend_unique(lower.skip_categories, std::move(upper.skip_categories));
    insert_all(lower.severity_overrides, std::move(upper.severity_overrides));
    replace_when_set(lower.hadolint_pragmas, upper.hadolint_pragmas);
    replace_when_set(lower.buildkit_checks, upper.buildkit_checks);
    replace_when_set(lower.fix, upper.fix);
    replace_when_set(lower.fixable, std::move(upper.fixable));
    extend_unique(lower.unfixable, std::move(upper.unfixable));
    replace_when_set(lower.unsafe_fixes, upper.unsafe_fixes);
}

// Every preset sets the minimum severity and turns `no_gribe` on. The named presets below add
// their own keys to this base.
Settings preset(std::string_view min_severity) {
    Settings settings;
    settings.min_severity = std::string(min_severity);
    settings.no_gribe = true;
    return settings;
}

}  // namespace

std::span<const std::string_view> preset_names() {
    static constexpr std::string_view names[] = {"minimal", "security", "performance", "production", "strict"};
    return names;
}

Result<Settings> preset_settings(const std::optional<std::string>& name) {
    // With no preset name the layer starts all unset, so the block's own keys alone make its
    // layer.
    if (!name) return Settings{};
    const std::string lower = ascii_lower(*name);
    if (lower == "minimal") return preset("error");
    if (lower == "security") {
        Settings settings = preset("warning");
        settings.categories = StringList{"security", "supply-chain"};
        return settings;
    }
    if (lower == "performance") {
        Settings settings = preset("info");
        settings.categories = StringList{"performance"};
        return settings;
    }
    if (lower == "production") return preset("warning");
    if (lower == "strict") {
        Settings settings = preset("info");
        settings.require_suppression_reason = true;
        settings.require_suppression_expiration = true;
        settings.report_unused_suppressions = true;
        return settings;
    }
    return Error(
        fmt::format("Unknown preset '{}'; expected minimal, security, performance, production, or strict", *name));
}

// A set of the lower-cased entries keeps long lists (a skip list of many
// thousand names) linear.
void extend_unique(StringList& target, const StringList& source) {
    std::unordered_set<std::string> held;
    for (const std::string& existing : target) held.insert(ascii_lower(existing));
    for (const std::string& entry : source) {
        // Newly appended entries also go into the set, so a duplicate within `source` is dropped
        // too. For example, target ["DF001"] and source ["df001", "DF002", "df002"] leave
        // ["DF001", "DF002"], and the first spelling met is kept.
        if (held.insert(ascii_lower(entry)).second) target.push_back(entry);
    }
}

void extend_unique(std::optional<StringList>& target, std::optional<StringList> source) {
    if (!source) return;
    // An unset target first becomes an empty list, so a set but empty source still leaves the
    // target set.
    if (!target) target.emplace();
    extend_unique(*target, *source);
}

// Within one layer the written keys win outright. Even the suppression switches and
// `max_suppression_days` are replaced, not tightened, and the `extend-` lists stay separate for
// merge_settings to append.
void overlay_settings(Settings& preset, Settings upper) {
    combine_shared_keys(preset, upper);
    replace_when_set(preset.inline_suppressions, upper.inline_suppressions);
    replace_when_set(preset.require_suppression_reason, upper.require_suppression_reason);
    replace_when_set(preset.suppression_reason_pattern, std::move(upper.suppression_reason_pattern));
    replace_when_set(preset.require_suppression_expiration, upper.require_suppression_expiration);
    replace_when_set(preset.max_suppression_days, upper.max_suppression_days);
    replace_when_set(preset.report_unused_suppressions, upper.report_unused_suppressions);
    replace_when_set(preset.approved_registries, std::move(upper.approved_registries));
    extend_unique(preset.extend_approved_registries, std::move(upper.extend_approved_registries));
    replace_when_set(preset.approved_base_images, std::move(upper.approved_base_images));
    extend_unique(preset.extend_approved_base_images, std::move(upper.extend_approved_base_images));
    insert_all(preset.required_labels, std::move(upper.required_labels));
    replace_when_set(preset.strict_labels, upper.strict_labels);
}

void merge_settings(Settings& lower, Settings upper) {
    combine_shared_keys(lower, upper);
    // Here `false` is sticky: once a lower layer turns inline suppressions off, no higher layer
    // turns them back on.
    tighten(lower.inline_suppressions, upper.inline_suppressions, false);
    tighten(lower.require_suppression_reason, upper.require_suppression_reason, true);
    // A pattern set lower down is kept; a higher layer's pattern only fills an unset one.
    if (!lower.suppression_reason_pattern)
        lower.suppression_reason_pattern = std::move(upper.suppression_reason_pattern);
    tighten(lower.require_suppression_expiration, upper.require_suppression_expiration, true);
    if (upper.max_suppression_days) {
        // The smaller limit wins. Lower 90 with upper 30 gives 30, and with upper 120 it stays 90.
        lower.max_suppression_days = lower.max_suppression_days
                                         ? std::min(*lower.max_suppression_days, *upper.max_suppression_days)
                                         : *upper.max_suppression_days;
    }
    tighten(lower.report_unused_suppressions, upper.report_unused_suppressions, true);
    merge_approved(lower.approved_registries, std::move(upper.approved_registries),
                   std::move(upper.extend_approved_registries));
    merge_approved(lower.approved_base_images, std::move(upper.approved_base_images),
                   std::move(upper.extend_approved_base_images));
    lower.required_labels.merge(upper.required_labels);  // keeps lower's format for a label both define
    tighten(lower.strict_labels, upper.strict_labels, true);
}

}  // namespace kilnar
