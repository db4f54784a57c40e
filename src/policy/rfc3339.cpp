/*
 * Validates RFC 3339 date-times with a small cursor that walks the text once, left to right. It
 * reads fixed-width numbers with upper bounds and single literal characters, and any mismatch
 * rejects at once. The date is also checked against the calendar, and the text must end right
 * after the zone.
 */
#include "policy/rfc3339.hpp"

#include <cstdint>

#include "policy/calendar_date.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Exactly `digits` ASCII digits as a number no larger than `max`.
    bool number(std::size_t digits, std::uint32_t max, std::uint32_t& value) {
        // Fails without moving the cursor when too few bytes remain. `pos_` never passes the size,
        // so the subtraction cannot wrap.
        if (text_.size() - pos_ < digits) return false;
        value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            const char c = text_[pos_ + i];
            if (!is_ascii_digit(c)) return false;
            // At most four digits are read, so the value cannot overflow. An out-of-range value
            // consumes its digits, but the caller fails anyway.
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
        }
        pos_ += digits;
        return value <= max;
    }
    bool literal(char expected) {
        // Letters compare case-insensitively, so "t" and "z" pass; "-" and ":" are unaffected.
        if (pos_ == text_.size() || ascii_lower_char(text_[pos_]) != ascii_lower_char(expected)) return false;
        ++pos_;
        return true;
    }
    bool peek(char expected) const { return pos_ < text_.size() && text_[pos_] == expected; }
    bool digits() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && is_ascii_digit(text_[pos_])) ++pos_;
        return pos_ > start;
    }
    bool at_end() const { return pos_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

bool is_valid_rfc3339_date_time(std::string_view text) {
    Reader reader(text);
    std::uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!(reader.number(4, 9999, year) && reader.literal('-') && reader.number(2, 12, month) && reader.literal('-') &&
          reader.number(2, 31, day) && make_calendar_date(year, month, day))) {
        return false;
    }
    if (!(reader.literal('T') && reader.number(2, 23, hour) && reader.literal(':') && reader.number(2, 59, minute) &&
          reader.literal(':') && reader.number(2, 60, second))) {
        return false;
    }
    // A "." needs at least one digit: "12:00:00.Z" is rejected.
    if (reader.peek('.') && !(reader.literal('.') && reader.digits())) return false;
    if (reader.literal('Z')) return reader.at_end();
    if (!(reader.peek('+') || reader.peek('-'))) return false;
    // The sign is consumed here; peek has already proven that one of the two is present.
    reader.literal(reader.peek('+') ? '+' : '-');
    std::uint32_t offset_hour = 0, offset_minute = 0;
    return reader.number(2, 23, offset_hour) && reader.literal(':') && reader.number(2, 59, offset_minute) &&
           reader.at_end();
}

}  // namespace kilnar
