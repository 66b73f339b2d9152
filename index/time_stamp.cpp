/*
 * Converts between TimeStamp text and whole-second UTC instants. ParseTimeStamp reads the text
 * with small readers that each advance a shared position, checks the ranges, then turns the date
 * into a day count; FormatTimeStamp splits an instant into days and second of day and turns the
 * days back into a date. The two day-count helpers work in opposite directions with 1970-01-01 as
 * day 0.
 */
#include "index/time_stamp.h"

#include <cstdint>
#include <cstdio>

namespace {

// Days from 1970-01-01 to the given proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Years are counted from March so the leap day falls at the end of a year; 146097 is the
    // number of days in 400 Gregorian years. Example 1970-01-01: year 1969, era 4, yearOfEra 369,
    // dayOfYear 306, dayOfEra 135080, and 4 * 146097 + 135080 - 719468 = 0.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

CivilDate CivilFromDays(std::int64_t days)
{
    days += 719468;
    // Subtracting 146096 first makes the division round down for negative counts, so era is right
    // for days before the shifted start.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

bool IsLeapYear(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned DaysInMonth(std::int64_t year, unsigned month)
{
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Reads minDigits..maxDigits decimal digits at text[pos], moving pos past them.
bool ReadNumber(const std::string& text, std::size_t& pos, std::size_t minDigits,
                std::size_t maxDigits, unsigned& value)
{
    std::size_t digits = 0;
    value = 0;
    // Stops at maxDigits even when more digits follow, so "20231" read as a year leaves "1" for
    // the separator check to refuse.
    while (pos < text.size() && digits < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + static_cast<unsigned>(text[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits >= minDigits;
}

// Each separator is checked on its own, so "2023/05-01" reads as well.
bool ReadDateSeparator(const std::string& text, std::size_t& pos)
{
    if (pos >= text.size())
        return false;
    const char c = text[pos];
    if (c != '-' && c != '/' && c != '.' && c != ',' && c != ' ')
        return false;
    ++pos;
    return true;
}

bool ReadChar(const std::string& text, std::size_t& pos, char expected)
{
    if (pos >= text.size() || text[pos] != expected)
        return false;
    ++pos;
    return true;
}

}  // namespace

std::optional<PackageTime> ParseTimeStamp(const std::string& fullText)
{
    // A "Z" ends the text: the zone marker and whatever follows it carry nothing we use.
    const std::string text = fullText.substr(0, fullText.find('Z'));

    std::size_t pos = 0;
    unsigned year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
    // Example: "2023-05-01T12:34:56.789Z" is cut to "2023-05-01T12:34:56.789"; these reads stop at
    // the ".", the fraction loop consumes "789", and pos then equals the size.
    if (!ReadNumber(text, pos, 4, 4, year) || !ReadDateSeparator(text, pos) ||
        !ReadNumber(text, pos, 1, 2, month) || !ReadDateSeparator(text, pos) ||
        !ReadNumber(text, pos, 1, 2, day) || !ReadChar(text, pos, 'T') ||
        !ReadNumber(text, pos, 1, 2, hours) || !ReadChar(text, pos, ':') ||
        !ReadNumber(text, pos, 1, 2, minutes) || !ReadChar(text, pos, ':') ||
        !ReadNumber(text, pos, 1, 2, seconds))
        return std::nullopt;

    // A fraction of a second is dropped: the index keeps whole seconds.
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
        ++pos;
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            ++pos;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;

    // The month test comes before DaysInMonth in this expression, so its table is only indexed
    // with months 1 to 12.
    if (year < 1400 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hours > 23 || minutes > 59 || seconds > 59)
        return std::nullopt;

    const std::int64_t days = DaysFromCivil(year, month, day);
    if (days < 0)
        return std::nullopt;  // before 1970: not a time this system can hold
    return PackageTime(std::chrono::seconds(days * 86400 + hours * 3600 + minutes * 60 + seconds));
}

std::string FormatTimeStamp(PackageTime instant)
{
    const std::int64_t total = instant.time_since_epoch().count();
    std::int64_t days = total / 86400;
    std::int64_t secondOfDay = total % 86400;
    // Here % of a negative count is negative; stepping one day back gives the floor. Example: -1
    // second becomes day -1 and second 86399, so 1969-12-31T23:59:59.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    const CivilDate date = CivilFromDays(days);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02d",
                  static_cast<long long>(date.year), date.month, date.day,
                  static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                  static_cast<int>(secondOfDay % 60));
    return text;
}
