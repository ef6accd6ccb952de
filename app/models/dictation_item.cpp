#include "models/dictation_item.h"

#include <cmath>
#include <limits>

#include "core/date_time.h"

namespace quelvar {

namespace {

// Decodes one code point at `i` (advancing it); invalid bytes count as one
// non-space character.
char32_t nextCodePoint(std::string_view s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    auto cont = [&](size_t k) { return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
    if (c < 0x80) {
        ++i;
        return c;
    }
    if ((c >> 5) == 0x6 && cont(i + 1)) {
        char32_t cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
        i += 2;
        return cp;
    }
    if ((c >> 4) == 0xE && cont(i + 1) && cont(i + 2)) {
        char32_t cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
        i += 3;
        return cp;
    }
    if ((c >> 3) == 0x1E && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
        char32_t cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
        i += 4;
        return cp;
    }
    ++i;
    return 0xFFFD;
}

// White space that separates words (the \s class of regular expressions).
bool isSeparator(char32_t cp) {
    switch (cp) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

// White space removed at the ends before counting (adds NEL).
bool isTrimmed(char32_t cp) { return isSeparator(cp) || cp == 0x85; }

}  // namespace

DictationItem::DictationItem(std::string id, std::string text, std::int64_t timestampMicros, bool autoPasted,
                             std::int64_t durationMs)
    : _id(std::move(id)),
      _text(std::move(text)),
      _timestamp(timestampMicros),
      _autoPasted(autoPasted),
      _durationMs(durationMs) {}

std::int64_t DictationItem::timestampMillis() const {
    std::int64_t ms = _timestamp / 1000;
    if (_timestamp % 1000 < 0) --ms;  // floor for instants before 1970
    return ms;
}

int DictationItem::countWords(std::string_view text) {
    // Trim the ends, then count the runs of characters between separators.
    // ASCII (the common case) is classified without decoding.
    auto classify = [&](size_t& i, bool& trimmed) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            const bool sep = c == ' ' || (c >= 0x09 && c <= 0x0D);
            trimmed = sep;
            return sep;
        }
        char32_t cp = nextCodePoint(text, i);
        trimmed = isTrimmed(cp);
        return isSeparator(cp);
    };
    size_t begin = text.size(), end = 0;
    for (size_t i = 0; i < text.size();) {
        size_t at = i;
        bool trimmed;
        classify(i, trimmed);
        if (!trimmed) {
            if (begin == text.size()) begin = at;
            end = i;
        }
    }
    if (begin >= end) return 0;
    int words = 0;
    bool inWord = false;
    for (size_t i = begin; i < end;) {
        bool trimmed;
        if (classify(i, trimmed)) {
            inWord = false;
        } else if (!inWord) {
            ++words;
            inWord = true;
        }
    }
    return words;
}

int DictationItem::wordsPerMinute(int words, std::int64_t durationMs) {
    if (durationMs <= 800 || words == 0) return words > 0 ? 135 : 0;
    double perMinute = words / (static_cast<double>(durationMs) / 60000.0);
    double rounded = std::round(perMinute);  // halves away from zero
    if (rounded < 20) return 20;
    if (rounded > 260) return 260;
    return static_cast<int>(rounded);
}

int DictationItem::wordCount() const { return countWords(_text); }

int DictationItem::wpm() const { return wordsPerMinute(wordCount(), _durationMs); }

Json DictationItem::toJson() const {
    Json j = Json::object();
    j["id"] = _id;
    j["text"] = _text;
    j["timestamp"] = datetime::formatIsoLocal(_timestamp);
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

    std::int64_t timestamp;
    if (const Json* v = field("timestamp")) {
        if (!v->is_string()) throw wrongType("timestamp", "a string");
        auto parsed = datetime::parseIsoLenient(v->get_ref<const std::string&>());
        timestamp = parsed ? *parsed : datetime::nowMicros();
    } else {
        timestamp = datetime::nowMicros();
    }

    bool autoPasted = true;
    if (const Json* v = field("autoPasted")) {
        if (!v->is_boolean()) throw wrongType("autoPasted", "true or false");
        autoPasted = v->get<bool>();
    }

    std::int64_t durationMs = 0;
    if (const Json* v = field("durationMs")) {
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

    return DictationItem(std::move(id), std::move(text), timestamp, autoPasted, durationMs);
}

}  // namespace quelvar
