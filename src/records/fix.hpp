#pragma once
// A finding's mechanical repair: edits of the linted text, a title, and
// whether applying it may change what the build does.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kilnar {

// Safe: the image and the build behave as before, or change only in what the
// rule asks for. Unsafe: the build may behave differently.
enum class FixApplicability : std::uint8_t { Safe = 0, Unsafe = 1 };

// "safe" or "unsafe".
std::string_view fix_applicability_name(FixApplicability applicability);

// Replaces the bytes [start_offset, end_offset) of the linted text (its byte
// order mark removed) with `replacement`; an insertion when both are equal.
struct FixEdit {
    std::uint64_t start_offset = 0;
    std::uint64_t end_offset = 0;
    std::string replacement;
    // Where the offsets lie, for reports (1-based, columns in bytes); set by
    // the lint driver, 0 until then.
    std::uint64_t start_line = 0;
    std::uint64_t start_column = 0;
    std::uint64_t end_line = 0;
    std::uint64_t end_column = 0;

    friend bool operator==(const FixEdit&, const FixEdit&) = default;
};

struct Fix {
    std::string title;  // short, imperative: "Add -y"
    FixApplicability applicability = FixApplicability::Safe;
    std::vector<FixEdit> edits;  // in ascending order, never overlapping

    friend bool operator==(const Fix&, const Fix&) = default;
};

// A finding's fix, or none: one pointer, so that the findings without one
// (nearly all) stay small. Copies copy the fix.
class OptionalFix {
public:
    OptionalFix() = default;
    OptionalFix(Fix fix) : fix_(std::make_unique<const Fix>(std::move(fix))) {}
    OptionalFix(const OptionalFix& other) : fix_(other.fix_ ? std::make_unique<const Fix>(*other.fix_) : nullptr) {}
    OptionalFix(OptionalFix&&) noexcept = default;
    OptionalFix& operator=(const OptionalFix& other) {
        if (this != &other) *this = OptionalFix(other);
        return *this;
    }
    OptionalFix& operator=(OptionalFix&&) noexcept = default;
    ~OptionalFix() = default;

    explicit operator bool() const { return fix_ != nullptr; }
    const Fix& operator*() const { return *fix_; }
    const Fix* operator->() const { return fix_.get(); }
    const Fix* get() const { return fix_.get(); }

    friend bool operator==(const OptionalFix& a, const OptionalFix& b) {
        if (!a.fix_ || !b.fix_) return a.fix_ == b.fix_;
        return *a.fix_ == *b.fix_;
    }

private:
    std::unique_ptr<const Fix> fix_;
};

// Whether the edits are in ascending order, do not overlap and lie within a
// text of `size` bytes.
bool fix_edits_are_ordered(const std::vector<FixEdit>& edits, std::uint64_t size);

// `text` with the edits applied; they must be ordered (fix_edits_are_ordered).
std::string apply_fix_edits(std::string_view text, const std::vector<FixEdit>& edits);

}  // namespace kilnar
