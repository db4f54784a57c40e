/*
 * Converts between year/month/day dates and a signed day count, validating dates on construction
 * and reading today's date from the system clock. The conversions count years from March, so the
 * leap day falls at the end of each counted year, and they split time into 400-year eras of 146097
 * days (400 × 365 + 97 leap days).
 */
#include "policy/calendar_date.hpp"

#include <chrono>

namespace kilnar {

namespace {

// Division rounding toward negative infinity; for example, floor_div(-1, 400) is 0 - 1 = -1, where
// plain `/` would give 0. Pre-epoch days need this to land in the previous era.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::uint32_t month_length(std::int64_t year, std::uint32_t month) {
    static constexpr std::uint32_t lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `month` must already be in 1..12, because it indexes `lengths` directly.
    return month == 2 && is_leap_year(year) ? 29 : lengths[month - 1];
}

}  // namespace

bool is_leap_year(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

std::optional<CalendarDate> make_calendar_date(std::int64_t year, std::int64_t month, std::int64_t day) {
    if (year < -9999 || year > 9999 || month < 1 || month > 12) return std::nullopt;
    // The month range is checked on the line above first, so `month_length` never indexes outside
    // `lengths`.
    if (day < 1 || day > month_length(year, static_cast<std::uint32_t>(month))) return std::nullopt;
    return CalendarDate{static_cast<std::int32_t>(year), static_cast<std::uint32_t>(month),
                        static_cast<std::uint32_t>(day)};
}

// Civil-from-days and days-from-civil over 400-year eras.
std::int64_t days_since_epoch(const CalendarDate& date) {
    const std::int64_t y = static_cast<std::int64_t>(date.year) - (date.month <= 2 ? 1 : 0);
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t year_of_era = y - era * 400;
    const std::int64_t m = date.month;
    // Months are renumbered from March: month 3 gives (0 + 2) / 5 = 0 days before it, and month 2
    // becomes 11, giving 1685 / 5 = 337.
    const std::int64_t day_of_year = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + date.day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

CalendarDate date_from_days_since_epoch(std::int64_t days) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t day_of_era = z - era * 146097;
    // Subtracting the leap days accumulated so far before dividing by 365 yields the year within
    // the era, in the range 0..399.
    const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t mp = (5 * day_of_year + 2) / 153;
    const std::int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
    // `mp` 0..9 maps to months 3..12 and 10..11 to months 1..2; those two months belong to the
    // following civil year, hence the +1 on the next line.
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return CalendarDate{static_cast<std::int32_t>(year), static_cast<std::uint32_t>(month),
                        static_cast<std::uint32_t>(day)};
}

CalendarDate today_utc() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // `floor` rounds times before the epoch down to the earlier day, where truncation would round
    // them toward zero.
    const auto days = std::chrono::floor<std::chrono::days>(since_epoch).count();
    return date_from_days_since_epoch(days);
}

}  // namespace kilnar
