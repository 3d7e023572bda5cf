// A single table cell: missing, text, number, date-and-time or logical.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace veltara {

// A calendar date with a time of day, no time zone. Fields are plain numbers so
// that any proleptic Gregorian date from year 1 to 9999 can be held.
struct DateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    auto operator<=>(const DateTime&) const = default;
    bool operator==(const DateTime&) const = default;

    static bool is_valid_date(int y, int m, int d);
    bool valid() const;

    // Days since 1970-01-01 of the date part (negative before it).
    std::int64_t days() const;
    static DateTime from_days(std::int64_t days);
    // Seconds since 1970-01-01 00:00:00.
    std::int64_t seconds() const;
    static DateTime from_seconds(std::int64_t s);

    // Excel serial number (1900 date system, with its phantom 29 February 1900).
    static std::optional<DateTime> from_excel_serial(double serial, bool date1904 = false);
    double to_excel_serial() const;

    std::string iso() const;       // "%Y-%m-%d %H:%M:%S"
    std::string ddmmyyyy() const;  // "%d.%m.%Y"
    DateTime date_only() const { return DateTime{year, month, day, 0, 0, 0}; }

    static DateTime now();  // local time
};

// The local time as output file names carry it: "%H_%M_%S".
std::string file_time_text(const DateTime& t = DateTime::now());

class Cell {
public:
    enum class Kind : std::uint8_t { Missing, Text, Number, Date, Bool };

    Cell() = default;
    Cell(std::string s) : v_(std::move(s)) {}
    Cell(const char* s) : v_(std::string(s)) {}
    Cell(std::string_view s) : v_(std::string(s)) {}
    Cell(double d) : v_(d) {}
    Cell(int i) : v_(static_cast<double>(i)) {}
    Cell(long long i) : v_(static_cast<double>(i)) {}
    Cell(DateTime d) : v_(d) {}
    static Cell boolean(bool b) { Cell c; c.v_ = b; return c; }

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool missing() const { return v_.index() == 0; }
    bool is_text() const { return v_.index() == 1; }
    bool is_number() const { return v_.index() == 2; }
    bool is_date() const { return v_.index() == 3; }
    bool is_bool() const { return v_.index() == 4; }

    const std::string& text() const { return std::get<1>(v_); }
    std::string& text() { return std::get<1>(v_); }
    double number() const { return std::get<2>(v_); }
    const DateTime& date() const { return std::get<3>(v_); }
    bool boolean_value() const { return std::get<4>(v_); }

    // Text of a non-missing text cell, or nullptr.
    const std::string* text_if() const { return std::get_if<1>(&v_); }

    // The cell as a sheet read as text shows it: text unchanged, a date as
    // "%Y-%m-%d %H:%M:%S", a whole number without a decimal part, other
    // numbers in their shortest form, logicals as "True"/"False", missing as "".
    std::string to_text() const;
    // The same as a cell: missing stays missing, everything else becomes text.
    Cell as_text_cell() const;

    // True for a missing cell and for a text cell holding "".
    bool empty_or_missing() const { return missing() || (is_text() && text().empty()); }

    bool operator==(const Cell& o) const { return v_ == o.v_; }

private:
    std::variant<std::monostate, std::string, double, DateTime, bool> v_;
};

// Shortest decimal form of a number; whole values without a decimal part.
std::string number_to_text(double d);

}  // namespace veltara
