/*
 * Checks the calendar arithmetic, the lenient ISO parser and the local formatter against fixed
 * instants, counted in microseconds since 1970. Expected instants are built from UTC calendar
 * fields, so they do not depend on the machine's zone. Texts without a zone and formatted output
 * do depend on it, so the tests that compare those with fixed values put a zone override in place
 * before their first conversion.
 */
#include <gtest/gtest.h>

#include "core/date_time.h"
#include "support/time_zone.h"

using namespace quelvar;
using namespace quelvar::datetime;
using quelvar::testing::TimeZoneOverride;

namespace {
// The time fields default to zero, so utc(2025, 3, 14) is midnight UTC.
std::int64_t utc(std::int64_t y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0) {
    return fromUtc({y, mo, d, h, mi, s, us});
}
}  // namespace

TEST(DateTime, CivilDaysRoundTripAcrossEras) {
    // The range reaches about 2190 years either side of 1970 and so crosses year 0. The step is a
    // prime, which spreads the samples over months and weekdays.
    for (std::int64_t days = -800000; days <= 800000; days += 997) {
        CivilTime c = civilFromDays(days);
        EXPECT_EQ(daysFromCivil(c.year, c.month, c.day), days);
    }
    EXPECT_EQ(daysFromCivil(1970, 1, 1), 0);
    EXPECT_EQ(daysFromCivil(2000, 3, 1), 11017);
    // One microsecond before the epoch needs division that rounds down. Rounding towards zero
    // would give 1 January 1970 with a negative time.
    EXPECT_EQ(toUtc(-1), (CivilTime{1969, 12, 31, 23, 59, 59, 999999}));
}

// Inputs with an explicit zone denote one instant whatever the local zone.
TEST(DateTime, LenientParserWithZones) {
    struct Case {
        const char* text;
        std::int64_t expected;
    } cases[] = {
        {"2025-03-14T09:26:53.589Z", utc(2025, 3, 14, 9, 26, 53, 589000)},
        {"2025-03-14T09:26:53.589793z", utc(2025, 3, 14, 9, 26, 53, 589793)},
        {"2025-03-14 09:26:53,5Z", utc(2025, 3, 14, 9, 26, 53, 500000)},
        {"2025-03-14T09:26:53.1234567899Z", utc(2025, 3, 14, 9, 26, 53, 123456)},  // extra digits cut
        {"20250314T092653Z", utc(2025, 3, 14, 9, 26, 53)},
        {"2025-03-14T0926Z", utc(2025, 3, 14, 9, 26)},
        {"2025-03-14T09Z", utc(2025, 3, 14, 9)},
        {"2025-03-14T09:26:53+02:00", utc(2025, 3, 14, 7, 26, 53)},
        {"2025-03-14T09:26:53+0200", utc(2025, 3, 14, 7, 26, 53)},
        {"2025-03-14T09:26:53-05", utc(2025, 3, 14, 14, 26, 53)},
        {"2025-03-14T09:26:53 -05:30", utc(2025, 3, 14, 14, 56, 53)},
        {"2025-03-14T09:26:53 Z", utc(2025, 3, 14, 9, 26, 53)},
        {"2025-03-14T23:30:00-01:00", utc(2025, 3, 15, 0, 30)},
        {"+002025-03-14T00:00:00Z", utc(2025, 3, 14)},
        {"-000001-01-01T00:00:00Z", utc(-1, 1, 1)},
        {"012025-03-14T00:00:00Z", utc(12025, 3, 14)},
        {"2024-02-29T12:00:00Z", utc(2024, 2, 29, 12)},
        {"2025-03-14T24:00:00Z", utc(2025, 3, 15)},
    };
    // An offset is subtracted to reach UTC: 09:26:53 at -05:30 is 14:56:53. The assertion has to
    // stop the test before an empty result is dereferenced.
    for (const auto& c : cases) {
        auto got = parseIsoLenient(c.text);
        ASSERT_TRUE(got) << c.text;
        EXPECT_EQ(*got, c.expected) << c.text;
    }
}

TEST(DateTime, LenientParserRejectsMalformedText) {
    const char* bad[] = {
        "", "yesterday", "2025", "2025-03", "25-03-14", "2025-3-14", "2025-03-4", "2025/03/14",
        "2025-03-14T", "2025-03-14T9", "2025-03-14T09:", "2025-03-14T09:2", "2025-03-14T09:26:",
        "2025-03-14T09:26:53.", "2025-03-14T09:26:53.5x", "2025-03-14T09:26:53Z ", " 2025-03-14",
        "2025-03-14Z", "2025-03-14T09:26:53+2", "2025-03-14T09:26:53+02:", "2025-03-14T09:26:53 ",
        "2025-13-01", "2025-00-10", "2025-02-29", "2025-04-31", "2025-03-14T25:00:00", "2025-03-14T23:60:00",
        "2025-03-14T23:59:60", "2025-03-14T24:00:01", "2025-03-14T10:00:00+24:00", "1234567-01-01",
        "2025-03-14T09:26:53.589\n",
    };
    for (const char* text : bad) EXPECT_FALSE(parseIsoLenient(text)) << '"' << text << '"';
}

TEST(DateTime, TextWithoutZoneIsLocalTimeIncludingDaylightSaving) {
    TimeZoneOverride berlin("Europe/Berlin");
    QUELVAR_REQUIRE_TZ();
    EXPECT_EQ(parseIsoLenient("2025-01-15T13:00:00"), utc(2025, 1, 15, 12));
    EXPECT_EQ(parseIsoLenient("2025-07-15 14:00"), utc(2025, 7, 15, 12));
    EXPECT_EQ(parseIsoLenient("20250715"), utc(2025, 7, 14, 22));
    // Round trip of local formatting across the autumn change (02:30 occurs twice).
    for (std::int64_t t = utc(2025, 10, 25, 22); t < utc(2025, 10, 26, 4); t += 15 * 60 * kMicrosPerSecond) {
        auto back = parseIsoLenient(formatIsoLocal(t));
        ASSERT_TRUE(back);
        EXPECT_EQ(formatIsoLocal(*back), formatIsoLocal(t));
    }
    // A time inside the spring gap still gives an instant near it.
    auto gap = parseIsoLenient("2025-03-30T02:30:00");
    ASSERT_TRUE(gap);
    // Read with the winter offset the text is 1:30 UTC, with the summer one 0:30. Both are within
    // the hour allowed around 1:00.
    EXPECT_NEAR(static_cast<double>(*gap), static_cast<double>(utc(2025, 3, 30, 1)), 3600.0 * kMicrosPerSecond);
}

TEST(DateTime, LocalFormattingOfFarYears) {
    TimeZoneOverride zone("UTC");
    QUELVAR_REQUIRE_TZ();
    // Years that do not fit four digits get a sign and six digits. The fraction has three digits
    // unless microseconds need six.
    EXPECT_EQ(formatIsoLocal(utc(12025, 3, 14)), "+012025-03-14T00:00:00.000");
    EXPECT_EQ(formatIsoLocal(utc(-5, 1, 1)), "-000005-01-01T00:00:00.000");
    EXPECT_EQ(formatIsoLocal(utc(1969, 12, 31, 23, 59, 59, 999999)), "1969-12-31T23:59:59.999999");
    EXPECT_EQ(parseIsoLenient("+012025-03-14T00:00:00.000"), utc(12025, 3, 14));
}
