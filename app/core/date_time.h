#pragma once
// Instants and local calendar time. An instant is microseconds since the Unix
// epoch (UTC); local time follows the operating system's time zone, including
// daylight-saving changes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelvar {

struct CivilTime {
    std::int64_t year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0, minute = 0, second = 0;
    int microsecond = 0;  // 0..999999
    bool operator==(const CivilTime&) const = default;
};

namespace datetime {

constexpr std::int64_t kMicrosPerSecond = 1000000;
// The instants a stored dictation can hold: 8,640,000,000,000,000 ms either
// side of the epoch (years -271821 to 275760).
constexpr std::int64_t kMaxTimestampMillis = 8640000000000000LL;

std::int64_t nowMicros();
inline std::int64_t nowMillis() { return nowMicros() / 1000; }
// Whole milliseconds of an instant, rounded down (also before 1970).
constexpr std::int64_t floorMillis(std::int64_t micros) {
    return micros / 1000 - (micros % 1000 < 0 ? 1 : 0);
}

// Days since 1970-01-01 for a proleptic Gregorian date (month and day may
// overflow their ranges) and back.
std::int64_t daysFromCivil(std::int64_t y, int m, int d);
CivilTime civilFromDays(std::int64_t days);

// Civil time read as UTC, and the UTC civil time of an instant.
std::int64_t fromUtc(const CivilTime& t);
CivilTime toUtc(std::int64_t micros);

// Offset of local time from UTC, in seconds, at the given instant.
std::int64_t localOffsetSeconds(std::int64_t epochSeconds);

CivilTime toLocal(std::int64_t micros);
// The instant that the local civil time names. A time in a spring-forward
// gap or a fall-back overlap resolves as the operating system's mktime does
// for "daylight saving unknown".
std::int64_t fromLocal(const CivilTime& t);

// ISO-8601 local time: 2025-03-14T09:26:53.589, plus three more digits when
// the microseconds are not zero. Years outside 0..9999 use a sign and six
// digits.
std::string formatIsoLocal(std::int64_t micros);
// The same in UTC with the designator Z: 2025-03-14T08:26:53.589Z. It names
// one instant wherever it is read.
std::string formatIsoUtc(std::int64_t micros);

// Lenient ISO-8601: year of 4-6 digits with optional sign, month and day
// (hyphens optional); optionally " " or "T" and hh[[:]mm[[:]ss[(.|,)fraction]]]
// with an optional zone (Z, or +hh[[:]mm], a blank allowed before it).
// Without a zone the time is local. None when the text does not parse, a
// field is out of range, or the instant lies beyond kMaxTimestampMillis.
std::optional<std::int64_t> parseIsoLenient(std::string_view text);
// The same, but only a text with a zone: none for a local time.
std::optional<std::int64_t> parseIsoInstant(std::string_view text);

}  // namespace datetime
}  // namespace quelvar
