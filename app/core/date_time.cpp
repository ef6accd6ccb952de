#include "core/date_time.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace quelvar::datetime {

namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // C++ division truncates toward zero; one is taken off when a remainder exists and the signs
    // differ. So -1 / 86400 gives -1, the day before the epoch, where plain division gives 0.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

bool isLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(std::int64_t y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12, as it indexes the table unchecked.
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// The operating system's offset is asked only inside the range its
// functions support; outside it the offset at the nearest edge is used.
constexpr std::int64_t kOsMinSeconds = 0;                  // 1970-01-01
constexpr std::int64_t kOsMaxSeconds = 32503593600LL - 1;  // 2999-12-31 (Windows limit)

}  // namespace

std::int64_t nowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    // Normalise month overflow first.
    y += floorDiv(m - 1, 12);
    // Month 14 of 2024 becomes month 2 of 2025, and month 0 becomes December of the year before.
    // The year is adjusted first because this line overwrites m.
    m = static_cast<int>((m - 1) - floorDiv(m - 1, 12) * 12) + 1;
    // From here the year starts in March, so January and February belong to the year before and a
    // leap day falls at the very end.
    y -= m <= 2;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (m + 9) % 12;
    // Days before the month, counted from March = 0: April gives (153 + 2) / 5 = 31 and May 308 /
    // 5 = 61. The day is added linearly, so one past the month's end carries into the next month.
    const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the days in 400 years, and 719468 moves day zero to 1970-01-01: that date has era
    // 4 and doe 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

CivilTime civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    // Leap days are taken out before dividing by 365. The last term matters on the final day of
    // the 400-year cycle: 146096 would otherwise give year 400 instead of 399.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    CivilTime t;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Undoes the March start: January and February go back to the following calendar year. Only
    // the date fields are set here; toUtc fills in the time.
    t.year = yoe + era * 400 + (t.month <= 2);
    return t;
}

std::int64_t fromUtc(const CivilTime& t) {
    std::int64_t days = daysFromCivil(t.year, t.month, t.day);
    std::int64_t secs = days * 86400 + t.hour * 3600LL + t.minute * 60LL + t.second;
    return secs * kMicrosPerSecond + t.microsecond;
}

CivilTime toUtc(std::int64_t micros) {
    // Rounding down keeps every time field non-negative before 1970: -1 microsecond gives second
    // -1 with 999999 microseconds, that is 1969-12-31 23:59:59.999999.
    std::int64_t secs = floorDiv(micros, kMicrosPerSecond);
    int us = static_cast<int>(micros - secs * kMicrosPerSecond);
    std::int64_t days = floorDiv(secs, 86400);
    int sod = static_cast<int>(secs - days * 86400);
    CivilTime t = civilFromDays(days);
    t.hour = sod / 3600;
    t.minute = (sod / 60) % 60;
    t.second = sod % 60;
    t.microsecond = us;
    return t;
}

std::int64_t localOffsetSeconds(std::int64_t epochSeconds) {
    if (epochSeconds < kOsMinSeconds) epochSeconds = kOsMinSeconds;
    if (epochSeconds > kOsMaxSeconds) epochSeconds = kOsMaxSeconds;
    std::time_t tt = static_cast<std::time_t>(epochSeconds);
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &tt) != 0) return 0;
#else
    if (!localtime_r(&tt, &local)) return 0;
#endif
    CivilTime c;
    c.year = local.tm_year + 1900;
    c.month = local.tm_mon + 1;
    c.day = local.tm_mday;
    c.hour = local.tm_hour;
    c.minute = local.tm_min;
    c.second = local.tm_sec;
    // The local clock reading is treated as if it were UTC, so its distance from the true instant
    // is the offset: epoch 0 read as 01:00 gives 3600. The clamped value is subtracted, not the
    // caller's, or the clamping distance would end up in the offset.
    return fromUtc(c) / kMicrosPerSecond - epochSeconds;
}

CivilTime toLocal(std::int64_t micros) {
    std::int64_t secs = floorDiv(micros, kMicrosPerSecond);
    return toUtc(micros + localOffsetSeconds(secs) * kMicrosPerSecond);
}

std::int64_t fromLocal(const CivilTime& t) {
    const std::int64_t asUtc = fromUtc(t);
    const std::int64_t asUtcSecs = floorDiv(asUtc, kMicrosPerSecond);
    // Two rounds find the instant whose local reading is t; in a gap the
    // second guess lands after the jump, in an overlap on the earlier side.
    std::int64_t off1 = localOffsetSeconds(asUtcSecs);
    std::int64_t guess = asUtcSecs - off1;
    std::int64_t off2 = localOffsetSeconds(guess);
    if (off2 != off1) {
        std::int64_t guess2 = asUtcSecs - off2;
        // The second guess counts only if its own offset confirms it. With -5 h changing to -4 h
        // at 07:00 UTC, local 04:00 first gives 09:00 UTC; the offset there is -4 h, so the guess
        // becomes 08:00, which agrees.
        if (localOffsetSeconds(guess2) == off2) guess = guess2;
    }
    // Shifts the full value by whole seconds, so the microseconds survive.
    return asUtc - (asUtcSecs - guess) * kMicrosPerSecond;
}

namespace {

std::string formatIso(const CivilTime& t, const char* zone) {
    char year[32];
    if (t.year >= 0 && t.year <= 9999) std::snprintf(year, sizeof year, "%04lld", static_cast<long long>(t.year));
    else std::snprintf(year, sizeof year, "%c%06lld", t.year < 0 ? '-' : '+', static_cast<long long>(t.year < 0 ? -t.year : t.year));
    char buf[64];
    int ms = t.microsecond / 1000, us = t.microsecond % 1000;
    if (us != 0)
        std::snprintf(buf, sizeof buf, "%s-%02d-%02dT%02d:%02d:%02d.%03d%03d%s", year, t.month, t.day, t.hour,
                      t.minute, t.second, ms, us, zone);
    else
        std::snprintf(buf, sizeof buf, "%s-%02d-%02dT%02d:%02d:%02d.%03d%s", year, t.month, t.day, t.hour, t.minute,
                      t.second, ms, zone);
    return buf;
}

}  // namespace

std::string formatIsoLocal(std::int64_t micros) { return formatIso(toLocal(micros), ""); }

std::string formatIsoUtc(std::int64_t micros) { return formatIso(toUtc(micros), "Z"); }

namespace {

struct Cursor {
    std::string_view s;
    size_t i = 0;
    bool atEnd() const { return i >= s.size(); }
    // The zero character at the end lets callers compare without a bounds check.
    char peek() const { return atEnd() ? '\0' : s[i]; }
    bool accept(char c) {
        if (peek() == c) {
            ++i;
            return true;
        }
        return false;
    }
    bool isDigit(size_t at) const { return at < s.size() && s[at] >= '0' && s[at] <= '9'; }
    // Exactly n digits.
    bool digits(int n, int& out) {
        int v = 0;
        for (int k = 0; k < n; ++k) {
            // On failure neither the position nor out has changed.
            if (!isDigit(i + k)) return false;
            v = v * 10 + (s[i + k] - '0');
        }
        i += n;
        out = v;
        return true;
    }
};

// Parses everything after the year; false when the text does not have the
// shape of a date (ranges are checked later).
bool parseAfterYear(Cursor& c, CivilTime& t, std::optional<std::int64_t>& zoneSeconds) {
    c.accept('-');
    if (!c.digits(2, t.month)) return false;
    c.accept('-');
    if (!c.digits(2, t.day)) return false;
    if (c.atEnd()) return true;

    if (!(c.accept('T') || c.accept(' '))) return false;
    if (!c.digits(2, t.hour)) return false;
    // A colon counts only when a digit follows. Otherwise the cursor returns to it, and the final
    // end check rejects a text such as "12:".
    size_t mark = c.i;
    c.accept(':');
    if (c.isDigit(c.i)) {
        if (!c.digits(2, t.minute)) return false;
        mark = c.i;
        c.accept(':');
        if (c.isDigit(c.i)) {
            if (!c.digits(2, t.second)) return false;
            if (c.peek() == '.' || c.peek() == ',') {
                ++c.i;
                if (!c.isDigit(c.i)) return false;
                int us = 0, n = 0;
                while (c.isDigit(c.i)) {
                    // Digits after the sixth are dropped, not rounded; shorter fractions are
                    // padded below, so ".5" becomes 500000.
                    if (n < 6) us = us * 10 + (c.s[c.i] - '0');
                    ++n;
                    ++c.i;
                }
                for (; n < 6; ++n) us *= 10;
                t.microsecond = us;
            }
        } else {
            c.i = mark;
        }
    } else {
        c.i = mark;
    }

    // A space is consumed only together with a zone; put back, a trailing space makes the end
    // check fail.
    size_t zoneStart = c.i;
    c.accept(' ');
    if (c.accept('Z') || c.accept('z')) {
        zoneSeconds = 0;
    } else if (c.peek() == '+' || c.peek() == '-') {
        int zsign = c.peek() == '-' ? -1 : 1;
        ++c.i;
        int zh = 0, zm = 0;
        if (!c.digits(2, zh)) return false;
        size_t zmark = c.i;
        c.accept(':');
        if (c.isDigit(c.i)) {
            if (!c.digits(2, zm)) return false;
        } else {
            c.i = zmark;
        }
        // "-05:30" gives -19800. An unset zone means local time, which is why UTC is stored as 0.
        zoneSeconds = zsign * (zh * 3600 + zm * 60);
    } else {
        c.i = zoneStart;
    }
    return c.atEnd();
}

}  // namespace

namespace {

std::optional<std::int64_t> parseIso(std::string_view text, bool zoneRequired) {
    Cursor head{text};
    int sign = 1;
    if (head.accept('-')) sign = -1;
    else head.accept('+');
    const size_t start = head.i;
    size_t available = 0;
    while (available < 6 && head.isDigit(start + available)) ++available;
    if (available < 4) return std::nullopt;

    // The year takes as many digits as it can while the rest still has the
    // shape of a date (so 20250314 reads as 2025-03-14).
    CivilTime t;
    std::optional<std::int64_t> zoneSeconds;
    bool matched = false;
    for (size_t ylen = available; ylen >= 4 && !matched; --ylen) {
        Cursor c{text, start + ylen};
        CivilTime candidate;
        std::optional<std::int64_t> zone;
        if (parseAfterYear(c, candidate, zone)) {
            std::int64_t year = 0;
            for (size_t k = start; k < start + ylen; ++k) year = year * 10 + (text[k] - '0');
            candidate.year = sign * year;
            t = candidate;
            zoneSeconds = zone;
            matched = true;
        }
    }
    if (!matched || (zoneRequired && !zoneSeconds)) return std::nullopt;
    if (zoneSeconds && (*zoneSeconds / 3600 > 23 || *zoneSeconds / 3600 < -23 || (std::abs(*zoneSeconds) % 3600) / 60 > 59))
        return std::nullopt;

    // Field ranges; 24:00:00 stands for the end of the day.
    if (t.month < 1 || t.month > 12) return std::nullopt;
    if (t.day < 1 || t.day > daysInMonth(t.year, t.month)) return std::nullopt;
    if (t.minute > 59 || t.second > 59) return std::nullopt;
    bool endOfDay = false;
    if (t.hour == 24 && t.minute == 0 && t.second == 0 && t.microsecond == 0) {
        endOfDay = true;
        t.hour = 0;
    } else if (t.hour > 23) {
        return std::nullopt;
    }

    // Years far enough out to overflow the arithmetic below are out of range
    // anyway; the exact bound is checked on the instant.
    if (t.year > 275761 || t.year < -271822) return std::nullopt;
    std::int64_t micros;
    if (zoneSeconds) micros = fromUtc(t) - *zoneSeconds * kMicrosPerSecond;
    else micros = fromLocal(t);
    if (endOfDay) micros += 86400LL * kMicrosPerSecond;
    if (micros > kMaxTimestampMillis * 1000 || micros < -kMaxTimestampMillis * 1000) return std::nullopt;
    return micros;
}

}  // namespace

std::optional<std::int64_t> parseIsoLenient(std::string_view text) { return parseIso(text, false); }

std::optional<std::int64_t> parseIsoInstant(std::string_view text) { return parseIso(text, true); }

}  // namespace quelvar::datetime
