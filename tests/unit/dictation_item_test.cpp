/*
 * Checks how a dictation record counts its words, derives a speaking speed and passes through
 * JSON. Most tests run a table of inputs through a fresh item and name the failing row in the
 * message. Times are microsecond counts of an instant; JSON carries each one twice, as local time
 * and as UTC, so tests that compare the local text or read it back set the zone first. Reading is
 * lenient about missing, null or unreadable times but strict about types, and the later tests pin
 * down that border.
 */
#include <gtest/gtest.h>

#include "core/date_time.h"
#include "models/dictation_item.h"
#include "support/time_zone.h"

using namespace quelvar;
using quelvar::testing::TimeZoneOverride;

namespace {
// Only text and duration vary in the word and speed tests; the id, the timestamp 0 and the pasted
// flag are fillers that neither result depends on.
DictationItem item(std::string text, std::int64_t durationMs) {
    return DictationItem("1", std::move(text), 0, true, durationMs);
}
}  // namespace

TEST(DictationItem, WordCountSplitsAtWhiteSpaceAndWordBoundaries) {
    // The literal before "breaking" is split because b is a hex digit: written together, the
    // escape \xA0 would swallow it and the bytes would no longer be U+00A0.
    struct Case {
        const char* text;
        int words;
    } cases[] = {
        {"", 0},
        {"   \t\n ", 0},
        {"hello", 1},
        {"one\ntwo\tthree", 3},
        {"one  two   three", 3},
        {"  lead and trail  ", 3},
        {"non\xC2\xA0" "breaking", 2},           // U+00A0 separates
        {"ideographic\xE3\x80\x80space", 2},     // U+3000
        {"\xC2\x85" "nel at ends\xC2\x85", 3},   // U+0085 trimmed at the ends
        {"in\xC2\x85side", 2},                   // a line break inside too
        {"caf\xC3\xA9 cr\xC3\xA8me", 2},
        {"\xFF\xFE broken utf8", 2},           // broken bytes are no word
    };
    for (const auto& c : cases) EXPECT_EQ(item(c.text, 0).wordCount(), c.words) << c.text;
}

TEST(DictationItem, WordsPerMinuteRules) {
    // The speed is words * 60000 / durationMs, rounded to the nearest whole number and held within
    // 20 to 260. Having no words is decided first, so an empty text of 0 ms gives 0 and not the
    // typical 135. The 100 words in 1000 ms would be 6000 and are cut to 260; 3 words in 801 ms
    // give 224.7, hence 225.
    struct Case {
        const char* text;
        std::int64_t durationMs;
        int wpm;
    } cases[] = {
        {"   ", 5000, 0},           // no words
        {"", 0, 0},
        {"two words", 800, 135},    // 800 ms or less: the typical speed
        {"two words", 0, 135},
        {"two words", -5, 135},
        {"a b c", 801, 225},        // 224.7 rounds up
        {"one", 60000, 20},         // 1 wpm clamped up
        {"a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g h i j k l m n o p q r s t u v", 1000, 260},
        {"a b c d e f g h i j", 4000, 150},   // exactly 150
        {"a b c", 1200, 150},
        {"a b c d e", 2400, 125},             // 125.0
        {"a", 2400, 25},
        {"a b c d e f g", 2800, 150},         // 150.0
        {"a b c", 1600, 112},                 // 112.4999... in floating point
        {"a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g h i j k l m n o p q r s", 120000, 23},  // 45 words: 22.5 -> 23
        {"a b c d e f g h i j k l m n o p q r s t u", 4845, 260},
    };
    for (const auto& c : cases) EXPECT_EQ(item(c.text, c.durationMs).wpm(), c.wpm) << c.text << " " << c.durationMs;
}

TEST(DictationItem, ToJsonHasExactlyTheKeysInOrderAndMicrosecondsOnlyWhenSet) {
    // With UTC as the local zone both time fields show the same digits and differ only in the
    // closing Z, so the expected text is the same on every machine.
    TimeZoneOverride utc("UTC");
    QUELVAR_REQUIRE_TZ();
    const std::int64_t t = datetime::fromUtc({2025, 3, 14, 9, 26, 53, 589000});
    DictationItem a("1741944413589", "Hello \"world\"", t, true, 1234);
    // Comparing the dumped text, not single values, is what fixes the order of the keys and rules
    // out extra ones.
    EXPECT_EQ(a.toJson().dump(),
              R"({"id":"1741944413589","text":"Hello \"world\"","timestamp":"2025-03-14T09:26:53.589","timestampUtc":"2025-03-14T09:26:53.589Z","autoPasted":true,"durationMs":1234})");
    // Adding 793 to a time that ends in 589000 microseconds gives 589793, which three digits can't
    // hold, so the fraction grows to six.
    DictationItem b("x", "", t + 793, false, 0);
    EXPECT_EQ(b.toJson()["timestamp"], "2025-03-14T09:26:53.589793");
    EXPECT_EQ(b.toJson()["timestampUtc"], "2025-03-14T09:26:53.589793Z");
    // A single microsecond must keep its leading zeros: .000001, not .1 or .000.
    DictationItem c("x", "", datetime::fromUtc({2025, 1, 2, 3, 4, 5, 1}), false, 0);
    EXPECT_EQ(c.toJson()["timestamp"], "2025-01-02T03:04:05.000001");
}

TEST(DictationItem, ToJsonWritesLocalTime) {
    TimeZoneOverride berlin("Europe/Berlin");
    QUELVAR_REQUIRE_TZ();
    // 12:00 UTC is 13:00 in winter and 14:00 in summer in Berlin.
    EXPECT_EQ(DictationItem("1", "", datetime::fromUtc({2025, 1, 15, 12, 0, 0, 0}), true, 0).toJson()["timestamp"],
              "2025-01-15T13:00:00.000");
    // The offset follows the item's own date, so one zone setting yields +1 hour for January and
    // +2 for July, whatever the season the test runs in.
    EXPECT_EQ(DictationItem("1", "", datetime::fromUtc({2025, 7, 15, 12, 0, 0, 0}), true, 0).toJson()["timestamp"],
              "2025-07-15T14:00:00.000");
}

// The local time beside the instant: the instant is read first, and the
// local time only when the instant is missing or names none.
TEST(DictationItem, FromJsonPrefersTheInstantToTheLocalTime) {
    TimeZoneOverride tokyo("Asia/Tokyo");
    QUELVAR_REQUIRE_TZ();
    const std::int64_t instant = datetime::fromUtc({2025, 3, 14, 9, 26, 53, 589793});
    const std::int64_t tokyoNine = datetime::fromUtc({2025, 3, 14, 0, 0, 0, 0});  // 09:00 in Tokyo
    // Rows with both fields give them different times on purpose: 09:00 in Tokyo is 00:00 UTC,
    // while the instant is 09:26 UTC, so the result shows which field was read.
    const struct {
        const char* json;
        std::int64_t micros;
        const char* what;
    } cases[] = {
        {R"({"timestamp":"2025-03-14T09:00:00.000","timestampUtc":"2025-03-14T09:26:53.589793Z"})", instant,
         "the instant wins"},
        {R"({"timestampUtc":"2025-03-14T09:26:53.589793Z"})", instant, "the instant alone"},
        {R"({"timestampUtc":"2025-03-14T18:26:53.589793+09:00"})", instant, "an instant with an offset"},
        {R"({"timestamp":"2025-03-14T09:00:00.000"})", tokyoNine, "an older file: local time"},
        {R"({"timestamp":"2025-03-14T09:00:00.000","timestampUtc":null})", tokyoNine, "a null instant"},
        {R"({"timestamp":"2025-03-14T09:00:00.000","timestampUtc":"2025-03-14T09:26:53"})", tokyoNine,
         "a time without zone is no instant"},
        {R"({"timestamp":"2025-03-14T09:00:00.000","timestampUtc":"soon"})", tokyoNine, "an unreadable instant"},
    };
    for (const auto& c : cases) EXPECT_EQ(DictationItem::fromJson(Json::parse(c.json)).timestamp(), c.micros) << c.what;
    // A string that can't be read falls back to the local time, but a number is the wrong type and
    // throws.
    EXPECT_THROW(DictationItem::fromJson(Json::parse(R"({"timestampUtc":1741944413589})")), DictationFormatError);
}

TEST(DictationItem, JsonRoundTripKeepsEveryFieldToTheMicrosecond) {
    const std::int64_t now = datetime::nowMicros();
    // The values cover a time with whatever microseconds the clock gives, one cut to whole
    // milliseconds (the short form), the epoch itself, and a fraction of all nines that any
    // rounding would carry into the year 2000.
    for (std::int64_t ts : {now, now - now % 1000, std::int64_t{0}, std::int64_t{1700000000123456},
                            datetime::fromLocal({1999, 12, 31, 23, 59, 59, 999999})}) {
        DictationItem a("id-1", "line1\nline2 \xE2\x9C\x93", ts, false, 98765);
        DictationItem b = DictationItem::fromJson(Json::parse(a.toJson().dump()));
        EXPECT_EQ(a, b) << a.toJson().dump();
    }
}

TEST(DictationItem, FromJsonAppliesDefaultsForMissingAndNullKeys) {
    // The clock is read before and after parsing, so the default time can be checked as a range.
    // The default id is the current time in milliseconds, hence the bounds divided by 1000.
    const std::int64_t before = datetime::nowMicros();
    for (const char* text : {R"({"text":"only text"})", R"({"text":"only text","id":null,"timestamp":null,"autoPasted":null,"durationMs":null})"}) {
        DictationItem d = DictationItem::fromJson(Json::parse(text));
        const std::int64_t after = datetime::nowMicros();
        EXPECT_EQ(d.text(), "only text");
        EXPECT_TRUE(d.autoPasted());
        EXPECT_EQ(d.durationMs(), 0);
        EXPECT_GE(d.timestamp(), before);
        EXPECT_LE(d.timestamp(), after);
        const long long id = std::stoll(d.id());
        EXPECT_GE(id, before / 1000);
        EXPECT_LE(id, after / 1000);
    }
    EXPECT_EQ(DictationItem::fromJson(Json::object()).text(), "");
}

TEST(DictationItem, FromJsonWithAnUnreadableTimestampUsesTheCurrentTime) {
    const std::int64_t before = datetime::nowMicros();
    // The duration beside the bad time must survive: one unreadable field doesn't discard the
    // rest.
    DictationItem d = DictationItem::fromJson(Json::parse(R"({"timestamp":"yesterday","durationMs":5})"));
    EXPECT_GE(d.timestamp(), before);
    EXPECT_EQ(d.durationMs(), 5);
}

TEST(DictationItem, FromJsonFailsOnAPresentValueOfTheWrongType) {
    // Nothing is converted: 1 is not true, "1500" is not a number, and 1500.0 is refused although
    // it is whole. A root that is not an object fails the same way.
    const char* bad[] = {
        R"({"id":123})",
        R"({"id":true})",
        R"({"text":["a"]})",
        R"({"timestamp":12})",
        R"({"timestamp":{}})",
        R"({"autoPasted":"true"})",
        R"({"autoPasted":1})",
        R"({"durationMs":1500.0})",
        R"({"durationMs":1.5})",
        R"({"durationMs":"1500"})",
        R"({"durationMs":18446744073709551615})",  // beyond 64-bit signed
        R"([1,2])",
        R"("text")",
    };
    for (const char* text : bad) EXPECT_THROW(DictationItem::fromJson(Json::parse(text)), DictationFormatError) << text;
    // Only type and range are checked, not sense: a negative duration is kept, and wpm() then
    // treats it like any short one.
    EXPECT_EQ(DictationItem::fromJson(Json::parse(R"({"durationMs":-3})")).durationMs(), -3);
    // The largest signed 64-bit value is still accepted.
    EXPECT_EQ(DictationItem::fromJson(Json::parse(R"({"durationMs":9223372036854775807})")).durationMs(),
              INT64_MAX);
}
