/*
 * Joins one dictation's stage times into a log line in the table's order, as plain clock readings:
 * a delay is the difference of two.
 */
#include "services/delivery_times.h"

namespace quelvar {

std::string deliveryTimesLine(const DeliveryTimes& times) {
    const std::pair<const char*, Millis> stages[] = {
        {"key seen", times.keySeen},         {"stop sent", times.stopSent},
        {"page text", times.pageText},       {"transcript taken", times.transcriptTaken},
        {"clipboard set", times.clipboardSet}, {"keys sent", times.keysSent},
        {"text read", times.textRead},
    };
    std::string line = "[Delivery] loop ms:";
    bool first = true;
    for (const auto& [name, at] : stages) {
        line += first ? " " : ", ";
        first = false;
        line += name;
        line += ' ';
        // Only -1 counts as not reached; a reading of 0 is printed as 0.
        line += at == DeliveryTimes::kNotReached ? std::string("-") : std::to_string(at);
    }
    return line;
}

}  // namespace quelvar
