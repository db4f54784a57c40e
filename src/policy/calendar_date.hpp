#pragma once
// Calendar dates in the proleptic Gregorian calendar, with day arithmetic
// through a day count from 1970-01-01.
#include <compare>
#include <cstdint>
#include <optional>

namespace kilnar {

struct CalendarDate {
    std::int32_t year = 1970;
    std::uint32_t month = 1;  // 1 to 12
    std::uint32_t day = 1;    // 1 to the length of the month

    friend auto operator<=>(const CalendarDate&, const CalendarDate&) = default;
};

// The date when year lies in -9999..9999, month in 1..12 and day within the
// month; otherwise none.
std::optional<CalendarDate> make_calendar_date(std::int64_t year, std::int64_t month, std::int64_t day);

bool is_leap_year(std::int64_t year);

// Days since 1970-01-01 (negative before it).
std::int64_t days_since_epoch(const CalendarDate& date);
CalendarDate date_from_days_since_epoch(std::int64_t days);

// Today's date in UTC from the system clock (also before 1970).
CalendarDate today_utc();

}  // namespace kilnar
