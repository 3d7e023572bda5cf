/*
 * Converts dates between calendar fields, day or second counts from 1970, Excel serials and text,
 * and turns cells into text. The day count is the hub: a serial becomes seconds, then days, then
 * fields, and the way back starts from days(). The conversions from fields do not check them, so
 * callers holding doubtful values should ask valid() first; from_excel_serial checks its own
 * result. Cell::to_text picks the number or date form by the cell's kind.
 */
#include "core/cell.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace veltara {

namespace {
// Howard Hinnant's civil-date algorithms.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last. For 1970-01-01 this gives y =
    // 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The -3 wraps in unsigned arithmetic and still yields month - 3, so March is 0 and February
    // 11.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out leap days before dividing: day 1460 of an era is a 29 February, and
    // (1460 - 1) / 365 = 3 keeps it in year 3, where 1460 / 365 would give 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

constexpr std::int64_t kExcelEpochDays = -25569;  // 1899-12-30 relative to 1970-01-01
}  // namespace

bool DateTime::is_valid_date(int y, int m, int d) {
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    static constexpr std::array<int, 12> len{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int max = len[static_cast<std::size_t>(m - 1)];
    // 1900 is divisible by 100 but not by 400 and keeps 28 days; 2000 gets 29.
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) max = 29;
    return d <= max;
}

bool DateTime::valid() const {
    return is_valid_date(year, month, day) && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 &&
           second >= 0 && second < 60;
}

std::int64_t DateTime::days() const {
    return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

DateTime DateTime::from_days(std::int64_t days) {
    DateTime r;
    civil_from_days(days, r.year, r.month, r.day);
    return r;
}

std::int64_t DateTime::seconds() const { return days() * 86400 + hour * 3600 + minute * 60 + second; }

DateTime DateTime::from_seconds(std::int64_t s) {
    // Rounds down for negative values too, so the rest stays within 0..86399: -1 gives day -1 and
    // 23:59:59.
    std::int64_t d = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    std::int64_t rest = s - d * 86400;
    DateTime r = from_days(d);
    r.hour = static_cast<int>(rest / 3600);
    r.minute = static_cast<int>(rest / 60 % 60);
    r.second = static_cast<int>(rest % 60);
    return r;
}

std::optional<DateTime> DateTime::from_excel_serial(double serial, bool date1904) {
    // Must come before the cast below, which is undefined for NaN and for values too large for the
    // integer type.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0) return std::nullopt;
    double whole = std::floor(serial);
    double frac = serial - whole;
    auto days = static_cast<std::int64_t>(whole);
    if (date1904) {
        days += 1462;
    } else if (days < 60) {
        // Serials before the phantom 29 February 1900 are one day off.
        days += 1;
    }
    // Rounding can reach 86400; adding it to the total seconds carries it into the next day
    // instead of producing hour 24.
    auto secs = static_cast<std::int64_t>(std::llround(frac * 86400.0));
    DateTime r = from_seconds((days + kExcelEpochDays) * 86400 + secs);
    // The upper bound admits 2958466, the day after 9999-12-31, and the 1904 shift can go further
    // still; both end here.
    if (!r.valid()) return std::nullopt;
    return r;
}

double DateTime::to_excel_serial() const {
    std::int64_t d = days() - kExcelEpochDays;
    // Mirrors the shift on reading: 1900-01-01 has d = 2 and gives 1, 1900-03-01 keeps 61. Serial
    // 60 is not produced, though it reads as 28 February, just as 59 does.
    if (d < 61) d -= 1;
    return static_cast<double>(d) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

namespace {
// Writes v as `width` digits at `out` (leading zeros; years 1..9999 fit).
void put_digits(char* out, int v, int width) {
    // Fills from the right; digits beyond the width are dropped, and v must not be negative.
    for (int k = width - 1; k >= 0; --k) {
        out[k] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
}
}  // namespace

// Without printf: a sheet read as text turns every date cell into this form.
std::string DateTime::iso() const {
    // Exactly the 19 characters with no terminator, hence the explicit length at the end.
    char b[19];
    put_digits(b, year, 4);
    b[4] = '-';
    put_digits(b + 5, month, 2);
    b[7] = '-';
    put_digits(b + 8, day, 2);
    b[10] = ' ';
    put_digits(b + 11, hour, 2);
    b[13] = ':';
    put_digits(b + 14, minute, 2);
    b[16] = ':';
    put_digits(b + 17, second, 2);
    return std::string(b, 19);
}

std::string DateTime::ddmmyyyy() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", day, month, year);
    return buf;
}

DateTime DateTime::now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    // The two functions take their arguments in opposite order; both fill the local tm rather than
    // a shared buffer.
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string file_time_text(const DateTime& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d_%02d_%02d", t.hour, t.minute, t.second);
    return buf;
}

std::string number_to_text(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    // Below 1e17 the cast fits long long, and -0.0 comes out as "0". Larger whole numbers take the
    // shortest form, so 1e17 gives "1e+17".
    if (d == std::floor(d) && std::fabs(d) < 1e17) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(d));
        return std::string(buf, r.ptr);
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

std::string Cell::to_text() const {
    // kind() is the variant's index, so the order of Kind must match the order of the
    // alternatives.
    switch (kind()) {
        case Kind::Missing: return {};
        case Kind::Text: return text();
        case Kind::Number: return number_to_text(number());
        case Kind::Date: return date().iso();
        case Kind::Bool: return boolean_value() ? "True" : "False";
    }
    return {};
}

Cell Cell::as_text_cell() const {
    // Without this test a missing cell would turn into a text cell holding "".
    if (missing() || is_text()) return *this;
    return Cell(to_text());
}

}  // namespace veltara
