/*
 * Turns instants and numbers into the strings the history page shows and reads aloud. Instants
 * become local civil time first; the card date then builds on the clock text, and the spoken name
 * builds on the card date, so a change to the date wording reaches both.
 */
#include "views/dictation_formats.h"

#include "core/date_time.h"
#include "core/unicode_text.h"

namespace quelvar {

namespace {
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}

std::string formatTimeOfDay(int hour, int minute) {
    // Hours 0 and 12 both leave remainder 0 and show as 12; 13 leaves 1.
    const int h12 = hour % 12 == 0 ? 12 : hour % 12;
    std::string out = std::to_string(h12) + ":";
    if (minute < 10) out += '0';
    out += std::to_string(minute);
    out += hour < 12 ? " AM" : " PM";
    return out;
}

std::string formatTimeOfDay(std::int64_t micros) {
    const CivilTime t = datetime::toLocal(micros);
    return formatTimeOfDay(t.hour, t.minute);
}

std::string formatCardDate(std::int64_t micros, std::int64_t nowMicros) {
    const CivilTime t = datetime::toLocal(micros);
    const CivilTime now = datetime::toLocal(nowMicros);
    const std::string time = formatTimeOfDay(t.hour, t.minute);
    // Whole calendar days between the two local dates (a day with a
    // daylight-saving change is still one day).
    const std::int64_t days = datetime::daysFromCivil(now.year, now.month, now.day) -
                              datetime::daysFromCivil(t.year, t.month, t.day);
    // A date after now gives a negative count and falls through to the month form. On Jan 1, Dec
    // 31 is one day back and reads "Yesterday" despite the other year.
    if (days == 0) return "Today, " + time;
    if (days == 1) return "Yesterday, " + time;
    const std::string monthDay = std::string(kMonths[(t.month - 1) % 12]) + " " + std::to_string(t.day);
    if (t.year == now.year) return monthDay + ", " + time;
    return monthDay + ", " + std::to_string(t.year) + " " + time;
}

std::string describedCardName(std::string_view action, std::int64_t micros, std::int64_t nowMicros) {
    std::string when = formatCardDate(micros, nowMicros);
    const std::string_view today = "Today, ";
    // Must match the prefix formatCardDate writes.
    if (when.compare(0, today.size(), today) == 0) when.erase(0, today.size());
    return action.empty() ? "Dictation from " + when : std::string(action) + " dictation from " + when;
}

std::int64_t utf16Length(std::string_view utf8) {
    std::int64_t n = 0;
    // nextCodePoint moves i on, so the loop has no step of its own.
    for (size_t i = 0; i < utf8.size();) n += text::nextCodePoint(utf8, i) > 0xFFFF ? 2 : 1;
    return n;
}

}  // namespace quelvar
