/*
 * Builds HclValue trees through static factories that record each node's kind, nesting depth and
 * weight as they assemble it, so a caller can bound a result without walking it again. Objects are
 * normalized when they are built into key-sorted entries without duplicate keys, which lets find
 * use binary search and lets equality compare entry vectors directly. The free functions supply
 * type names for messages, the number text templates print, and HCL's implicit string, number and
 * boolean conversions; each conversion returns nothing when the value does not convert.
 */
#include "formats/hcl_value.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "support/text.hpp"

namespace kilnar {

HclValue HclValue::boolean(bool value) {
    HclValue out;
    out.kind_ = HclValueKind::Bool;
    out.boolean_ = value;
    return out;
}

HclValue HclValue::number(double value) {
    HclValue out;
    out.kind_ = HclValueKind::Number;
    out.number_ = value;
    return out;
}

HclValue HclValue::string(std::string value) {
    HclValue out;
    out.kind_ = HclValueKind::String;
    // Weight is one node plus each byte of text, so "abc" weighs 4.
    out.weight_ = 1 + value.size();
    out.text_ = std::move(value);
    return out;
}

HclValue HclValue::tuple(std::vector<HclValue> items) {
    HclValue out;
    out.kind_ = HclValueKind::Tuple;
    for (const HclValue& item : items) {
        // Depth is the deepest child plus one, so a tuple of primitives and an empty tuple both
        // have depth 1; weight starts at this node's default 1 and adds each child's, so ["ab", 1]
        // weighs 1 + 3 + 1 = 5.
        out.depth_ = std::max(out.depth_, item.depth_);
        out.weight_ += item.weight_;
    }
    ++out.depth_;
    out.items_ = std::move(items);
    return out;
}

HclValue HclValue::object(Entries entries) {
    HclValue out;
    out.kind_ = HclValueKind::Object;
    // Stable, so that of equal keys the last written stays last and wins.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& entry : entries) {
        // After sorting, equal keys are adjacent; the later one overwrites the kept value in
        // place, so {a=1, a=2} keeps a=2.
        if (!out.entries_.empty() && out.entries_.back().first == entry.first) {
            out.entries_.back().second = std::move(entry.second);
        } else {
            out.entries_.push_back(std::move(entry));
        }
    }
    // Depth and weight are taken after duplicates are merged, so replaced values do not count;
    // each key adds its bytes but no node of its own.
    for (const auto& [key, value] : out.entries_) {
        out.depth_ = std::max(out.depth_, value.depth_);
        out.weight_ += key.size() + value.weight_;
    }
    ++out.depth_;
    return out;
}

const HclValue* HclValue::find(std::string_view key) const {
    // Binary search relies on object() having sorted entries_ by key.
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), key,
                                        [](const auto& entry, std::string_view k) { return entry.first < k; });
    if (found == entries_.end() || found->first != key) return nullptr;
    return &found->second;
}

bool operator==(const HclValue& a, const HclValue& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case HclValueKind::Null: return true;
        case HclValueKind::Bool: return a.boolean_ == b.boolean_;
        // Plain double comparison: NaN never equals itself, and 0 equals -0.
        case HclValueKind::Number: return a.number_ == b.number_;
        case HclValueKind::String: return a.text_ == b.text_;
        case HclValueKind::Tuple: return a.items_ == b.items_;
        case HclValueKind::Object: return a.entries_ == b.entries_;
    }
    return false;
}

std::string_view hcl_type_name(HclValueKind kind) {
    switch (kind) {
        case HclValueKind::Null: return "null";
        case HclValueKind::Bool: return "bool";
        case HclValueKind::Number: return "number";
        case HclValueKind::String: return "string";
        case HclValueKind::Tuple: return "tuple";
        case HclValueKind::Object: return "object";
    }
    return "value";
}

std::string hcl_number_text(double value) {
    if (value == 0) return "0";  // also for -0
    // Integral values below 1e21 print with no fraction or exponent, so 1e20 prints as
    // "100000000000000000000"; fractions and larger values use fmt's shortest round-trip form.
    if (std::trunc(value) == value && std::fabs(value) < 1e21) return fmt::format("{:.0f}", value);
    return fmt::format("{}", value);
}

std::optional<std::string> hcl_to_string(const HclValue& value) {
    switch (value.kind()) {
        case HclValueKind::String: return value.as_string();
        case HclValueKind::Number: return hcl_number_text(value.as_number());
        case HclValueKind::Bool: return std::string(value.as_bool() ? "true" : "false");
        default: return std::nullopt;
    }
}

std::optional<double> hcl_to_number(const HclValue& value) {
    if (value.kind() == HclValueKind::Number) return value.as_number();
    if (value.kind() != HclValueKind::String) return std::nullopt;
    const std::string& text = value.as_string();
    // Decimal notation only: from_chars alone would also take "inf" and "nan".
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
            return is_ascii_digit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
        })) {
        return std::nullopt;
    }
    // The filter still lets "+5" through, but from_chars takes no leading '+', so it fails;
    // "-1.5e3" converts to -1500.
    double out = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, out);
    // stop != end rejects text the filter passes but from_chars reads only in part, such as
    // "1.2.3"; an out-of-range value such as "1e999" sets an error.
    if (error != std::errc() || stop != end || !std::isfinite(out)) return std::nullopt;
    return out;
}

std::optional<bool> hcl_to_bool(const HclValue& value) {
    if (value.kind() == HclValueKind::Bool) return value.as_bool();
    if (value.kind() != HclValueKind::String) return std::nullopt;
    // Exact match only: "True" and " true" do not convert.
    if (value.as_string() == "true") return true;
    if (value.as_string() == "false") return false;
    return std::nullopt;
}

}  // namespace kilnar
