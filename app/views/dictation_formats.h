#pragma once
// How the screens write a dictation's time, date and length.
#include <cstdint>
#include <string>
#include <string_view>

namespace quelvar {

// "9:05 AM", "12:00 AM" (midnight), "12:30 PM", "1:05 PM".
std::string formatTimeOfDay(int hour, int minute);
// The local time of day of an instant (microseconds since the epoch).
std::string formatTimeOfDay(std::int64_t micros);

// A history card's date, seen at `nowMicros` (local calendar):
// "Today, 9:05 AM", "Yesterday, 9:45 PM", "Mar 5, 9:05 AM" (this year),
// "Dec 31, 2023 11:59 PM" (another year).
std::string formatCardDate(std::int64_t micros, std::int64_t nowMicros);

// What a screen reader says for a card's icon button or the card itself:
// "Copy dictation from 2:58 PM" for today's card, "Delete dictation from
// Yesterday, 9:45 PM", "Dictation from Mar 5, 9:05 AM" (`action` empty).
std::string describedCardName(std::string_view action, std::int64_t micros, std::int64_t nowMicros);

// The text's length in UTF-16 code units: a character beyond U+FFFF counts
// twice; an invalid byte counts as one replacement character.
std::int64_t utf16Length(std::string_view utf8);

}  // namespace quelvar
