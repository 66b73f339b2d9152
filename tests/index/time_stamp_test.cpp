/*
 * Checks that ParseTimeStamp either reads a text to whole seconds since 1970 UTC or refuses it. It
 * also checks that FormatTimeStamp writes UTC with no zone and no fraction, and that the two
 * functions agree. The accepted forms include a trailing Z with anything after it, a dropped
 * fraction, the separators / . , and a space inside the date, and one-digit fields. The refused
 * forms include a missing time, an offset, stray spaces, impossible dates and years outside 1970
 * to 9999.
 */
#include <gtest/gtest.h>

#include "index/time_stamp.h"

namespace {

// 2023-05-01T12:34:56 UTC
constexpr long long kReference = 1682944496;

// One table row: the text to parse and the expected result.
struct ParseCase {
    const char* text;
    long long expected;  // seconds since 1970 UTC; -1 when the text must be refused
};

class ParseTimeStampTest : public ::testing::TestWithParam<ParseCase> {};

// On an unexpected parse, the message shows what the text was read as. gtest builds the message
// only when the assertion fails, so *parsed is taken only when parsed holds a value.
TEST_P(ParseTimeStampTest, ReadsOrRefuses)
{
    const ParseCase& c = GetParam();
    const auto parsed = ParseTimeStamp(c.text);
    if (c.expected < 0) {
        EXPECT_FALSE(parsed) << "'" << c.text << "' read as " << FormatTimeStamp(*parsed);
    } else {
        ASSERT_TRUE(parsed) << "'" << c.text << "' refused";
        // PackageTime counts whole seconds, so its count is compared directly with the expected
        // seconds.
        EXPECT_EQ(parsed->time_since_epoch().count(), c.expected) << c.text;
    }
}

// 2024-02-29 is accepted because 2024 is a leap year, but 2100-02-29 is refused because 2100 is a
// century year not divisible by 400. 253402300799 is the last second of 9999, and 1400 is refused
// because it is before 1970.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseTimeStampTest,
    ::testing::Values(
        ParseCase{"2023-05-01T12:34:56", kReference},
        ParseCase{"2023-05-01T12:34:56Z", kReference},
        ParseCase{"2023-05-01T12:34:56Zanything after the zone", kReference},
        ParseCase{"2023-05-01T12:34:56.900", kReference},
        ParseCase{"2023-05-01T12:34:56.999999999Z", kReference},
        ParseCase{"2023/05/01T12:34:56", kReference},
        ParseCase{"2023.05.01T12:34:56", kReference},
        ParseCase{"2023,05,01T12:34:56", kReference},
        ParseCase{"2023 05 01T12:34:56", kReference},
        ParseCase{"2023-5-1T12:34:56", kReference},
        ParseCase{"1970-01-01T00:00:00", 0},
        ParseCase{"2024-02-29T00:00:00", 1709164800},
        ParseCase{"9999-12-31T23:59:59", 253402300799},
        // refused: never an invented time
        ParseCase{"", -1},
        ParseCase{"Z", -1},
        ParseCase{"2023-05-01", -1},
        ParseCase{"2023-05-01 12:34:56", -1},
        ParseCase{"2023-05-01T12:34", -1},
        ParseCase{"2023-05-01T12:34:56+02:00", -1},
        ParseCase{"2023-05-01T12:34:56.", -1},
        ParseCase{" 2023-05-01T12:34:56", -1},
        ParseCase{"2023-05-01T12:34:56 ", -1},
        ParseCase{"2023--05-01T12:34:56", -1},
        ParseCase{"2023-13-01T12:34:56", -1},
        ParseCase{"2023-00-01T12:34:56", -1},
        ParseCase{"2023-02-29T12:34:56", -1},
        ParseCase{"2100-02-29T12:34:56", -1},
        ParseCase{"2023-04-31T12:34:56", -1},
        ParseCase{"2023-05-00T12:34:56", -1},
        ParseCase{"2023-05-01T24:00:00", -1},
        ParseCase{"2023-05-01T12:60:00", -1},
        ParseCase{"2023-05-01T12:34:60", -1},
        ParseCase{"1969-12-31T23:59:59", -1},
        ParseCase{"1400-01-01T00:00:00", -1},
        ParseCase{"1399-12-31T00:00:00", -1},
        ParseCase{"10000-01-01T00:00:00", -1},
        ParseCase{"99999999999999999999-01-01T00:00:00", -1},
        ParseCase{"2023-May-01T12:34:56", -1},
        ParseCase{"\xff\xfe\x00binary", -1}));

TEST(FormatTimeStamp, WritesUtcWithoutZoneOrFraction)
{
    // Each instant is written as UTC with neither Z nor a fraction.
    EXPECT_EQ(FormatTimeStamp(PackageTime(std::chrono::seconds(kReference))), "2023-05-01T12:34:56");
    EXPECT_EQ(FormatTimeStamp(PackageTime(std::chrono::seconds(0))), "1970-01-01T00:00:00");
    EXPECT_EQ(FormatTimeStamp(PackageTime(std::chrono::seconds(253402300799))), "9999-12-31T23:59:59");
}

TEST(FormatTimeStamp, EveryDayOfALeapYearReadsBack)
{
    // 2024 crosses a leap day; a fault in the calendar arithmetic shows on some day of it.
    const long long start = 1704067200;  // 2024-01-01
    // Adding 3723 seconds sets each day to 01:02:03, so the hour, minute and second fields are all
    // exercised on every date of 2024.
    for (long long day = 0; day < 366; ++day) {
        const PackageTime instant(std::chrono::seconds(start + day * 86400 + 3723));
        const auto back = ParseTimeStamp(FormatTimeStamp(instant));
        ASSERT_TRUE(back) << FormatTimeStamp(instant);
        EXPECT_EQ(*back, instant);
    }
}

TEST(PackageTimeOrder, ComparesAsInstants)
{
    const auto earlier = *ParseTimeStamp("2023-05-01T12:34:56");
    const auto later = *ParseTimeStamp("2023-05-01T12:34:57");
    EXPECT_GT(later, earlier);
    // The fraction .900 is dropped, so 56.900 reads as the same instant as 56 and is not later.
    EXPECT_FALSE(earlier > *ParseTimeStamp("2023-05-01T12:34:56.900Z"));
    // Ordering by text would put "2023-5-9" after "2023-05-10".
    EXPECT_LT(*ParseTimeStamp("2023-5-9T00:00:00"), *ParseTimeStamp("2023-05-10T00:00:00"));
}

}  // namespace
