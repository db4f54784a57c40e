#pragma once
// The values an HCL expression evaluates to: null, booleans, numbers,
// strings, tuples and objects (keys in ascending byte order, as HCL keeps
// them). Values are plain owned trees whose depth is bounded by whoever
// builds them (the evaluator refuses deeper ones), so copying, comparing and
// destroying them recursively is safe.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kilnar {

enum class HclValueKind { Null, Bool, Number, String, Tuple, Object };

class HclValue {
public:
    using Entries = std::vector<std::pair<std::string, HclValue>>;

    HclValue() = default;
    static HclValue boolean(bool value);
    static HclValue number(double value);
    static HclValue string(std::string value);
    static HclValue tuple(std::vector<HclValue> items);
    // Later entries with an existing key replace it; the result is sorted.
    static HclValue object(Entries entries);

    HclValueKind kind() const { return kind_; }
    bool is_null() const { return kind_ == HclValueKind::Null; }
    bool is_string() const { return kind_ == HclValueKind::String; }

    bool as_bool() const { return boolean_; }
    double as_number() const { return number_; }
    const std::string& as_string() const { return text_; }
    const std::vector<HclValue>& items() const { return items_; }
    const Entries& entries() const { return entries_; }
    const HclValue* find(std::string_view key) const;

    // Collections nested inside this value, itself included (0 for a primitive).
    std::size_t depth() const { return depth_; }
    // A measure of the value's size: nodes plus string bytes.
    std::size_t weight() const { return weight_; }

    friend bool operator==(const HclValue& a, const HclValue& b);

private:
    HclValueKind kind_ = HclValueKind::Null;
    bool boolean_ = false;
    double number_ = 0;
    std::size_t depth_ = 0;
    std::size_t weight_ = 1;
    std::string text_;
    std::vector<HclValue> items_;
    Entries entries_;
};

// "null", "bool", "number", "string", "tuple", "object".
std::string_view hcl_type_name(HclValueKind kind);

// The decimal text of a number as templates show it: integers without a
// fraction ("3", "-12"), others in the shortest form that reads back exactly.
std::string hcl_number_text(double value);

// The conversions HCL applies implicitly: a string, number or boolean to a
// string; a string holding a decimal number to a number; "true"/"false" to a
// boolean. Nothing when the value does not convert.
std::optional<std::string> hcl_to_string(const HclValue& value);
std::optional<double> hcl_to_number(const HclValue& value);
std::optional<bool> hcl_to_bool(const HclValue& value);

}  // namespace kilnar
