/*
 * Turns a finished dictation into a record with a derived word count and speed, and converts it to
 * and from JSON. The constructor counts the words once, and wpm() later combines that count with
 * the stored duration. Reading is strict about types but lenient about absence: a missing or null
 * value gets a default, while a present value of the wrong type throws DictationFormatError.
 */
#include "models/dictation_item.h"

#include <cmath>
#include <limits>

#include "core/date_time.h"
#include "core/word_count.h"
#include "platform/word_breaker.h"

namespace quelvar {

// The count reads the member _text, because the parameter has already been moved from. Members are
// initialised in declaration order, so _wordCount has to stay declared after _text.
DictationItem::DictationItem(std::string id, std::string text, std::int64_t timestampMicros, bool autoPasted,
                             std::int64_t durationMs)
    : _id(std::move(id)),
      _text(std::move(text)),
      _timestamp(timestampMicros),
      _autoPasted(autoPasted),
      _durationMs(durationMs),
      _wordCount(countWords(_text)) {}

std::int64_t DictationItem::timestampMillis() const { return datetime::floorMillis(_timestamp); }

int DictationItem::countWords(std::string_view text) {
    return text::countWords(text, &platform::dictionaryWordCount);
}

int DictationItem::wordsPerMinute(int words, std::int64_t durationMs) {
    // Durations up to 800 ms, zero and negative ones included, skip the division and give a flat
    // 135 when there are words. Three words in 800 ms give 135, but in 801 ms they give 225.
    if (durationMs <= 800 || words == 0) return words > 0 ? 135 : 0;
    double perMinute = words / (static_cast<double>(durationMs) / 60000.0);
    double rounded = std::round(perMinute);  // halves away from zero
    // The limits come before the cast, so the int conversion sees 20 to 260: 10 words in 1000 ms
    // make 600 and return 260.
    if (rounded < 20) return 20;
    if (rounded > 260) return 260;
    return static_cast<int>(rounded);
}

int DictationItem::wordCount() const { return _wordCount; }

int DictationItem::wpm() const { return wordsPerMinute(wordCount(), _durationMs); }

Json DictationItem::toJson() const {
    Json j = Json::object();
    j["id"] = _id;
    j["text"] = _text;
    j["timestamp"] = datetime::formatIsoLocal(_timestamp);
    j["timestampUtc"] = datetime::formatIsoUtc(_timestamp);
    j["autoPasted"] = _autoPasted;
    j["durationMs"] = _durationMs;
    return j;
}

DictationItem DictationItem::fromJson(const Json& map) {
    if (!map.is_object()) throw DictationFormatError("a dictation must be a JSON object");
    auto field = [&](const char* key) -> const Json* {
        auto it = map.find(key);
        if (it == map.end() || it->is_null()) return nullptr;
        return &*it;
    };
    auto wrongType = [](const char* key, const char* expected) {
        return DictationFormatError(std::string("\"") + key + "\" must be " + expected);
    };

    std::string id;
    if (const Json* v = field("id")) {
        if (!v->is_string()) throw wrongType("id", "a string");
        id = v->get<std::string>();
    } else {
        id = std::to_string(datetime::nowMillis());
    }

    std::string text;
    if (const Json* v = field("text")) {
        if (!v->is_string()) throw wrongType("text", "a string");
        text = v->get<std::string>();
    }

    // The instant wins over the local time, which is ambiguous in the hour
    // repeated when the clocks go back and means another instant in another
    // time zone; files without it (or with one that does not name an
    // instant) read the local time as before.
    std::optional<std::int64_t> timestamp;
    if (const Json* v = field("timestampUtc")) {
        if (!v->is_string()) throw wrongType("timestampUtc", "a string");
        timestamp = datetime::parseIsoInstant(v->get_ref<const std::string&>());
    }
    if (const Json* v = field("timestamp")) {
        // The type is checked even when the instant was already found, so a number here throws
        // either way.
        if (!v->is_string()) throw wrongType("timestamp", "a string");
        if (!timestamp) timestamp = datetime::parseIsoLenient(v->get_ref<const std::string&>());
    }

    bool autoPasted = true;
    if (const Json* v = field("autoPasted")) {
        if (!v->is_boolean()) throw wrongType("autoPasted", "true or false");
        autoPasted = v->get<bool>();
    }

    std::int64_t durationMs = 0;
    if (const Json* v = field("durationMs")) {
        // Unsigned numbers are tested first because the library's integer test accepts them too; a
        // value above the signed maximum would turn negative in the cast.
        if (v->is_number_unsigned()) {
            auto u = v->get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                throw wrongType("durationMs", "a 64-bit integer");
            durationMs = static_cast<std::int64_t>(u);
        } else if (v->is_number_integer()) {
            durationMs = v->get<std::int64_t>();
        } else {
            throw wrongType("durationMs", "an integer");
        }
    }

    // A time text that could not be parsed does not throw: the record takes the current time.
    return DictationItem(std::move(id), std::move(text), timestamp.value_or(datetime::nowMicros()), autoPasted,
                         durationMs);
}

}  // namespace quelvar
