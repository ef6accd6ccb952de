#pragma once
// The stages of a dictation's end on the loop's clock, from the key that
// ended it to the text read by the program in front: one log line per
// dictation, read by the end-to-end benchmark.
#include <string>

#include "core/loop.h"

namespace quelvar {

struct DeliveryTimes {
    static constexpr Millis kNotReached = -1;
    Millis keySeen = kNotReached;          // the stop was asked for (the end key, the bar's button)
    Millis stopSent = kNotReached;         // the page answered the stop call
    Millis pageText = kNotReached;         // the page's text arrived (its message or the poll)
    Millis transcriptTaken = kNotReached;  // stored, the editor cleared: handed to the paste
    Millis clipboardSet = kNotReached;     // the text is offered on the clipboard
    Millis keysSent = kNotReached;         // Windows took the keys
    Millis textRead = kNotReached;         // the program in front read the text
};

// "[Delivery] loop ms: key seen 100, stop sent 102, ..., text read 420"
// ("-" for a stage not reached).
std::string deliveryTimesLine(const DeliveryTimes& times);

}  // namespace quelvar
