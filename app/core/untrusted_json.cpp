/*
 * Parses JSON text into a value in two steps: a scan rewrites the escapes of unpaired surrogates,
 * then the parser runs with a callback that watches the depth. Both a syntax error and excessive
 * nesting come back as a discarded value.
 */
#include "core/untrusted_json.h"

namespace quelvar {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a \uXXXX escape starting at text[i] (the backslash), or -1.
long escapedUnit(std::string_view text, std::size_t i) {
    // The length test also covers an `i` past the end, so the caller may probe for a second escape
    // without checking first.
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    long unit = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        int h = hexValue(text[k]);
        if (h < 0) return -1;
        unit = unit * 16 + h;
    }
    return unit;
}

bool isHigh(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLow(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

struct TooDeep {};

}  // namespace

std::string replaceLoneSurrogateEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (!inString) {
            if (c == '"') inString = true;
            out += c;
            ++i;
            continue;
        }
        if (c == '"') {
            inString = false;
            out += c;
            ++i;
            continue;
        }
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            ++i;
            continue;
        }
        const long unit = escapedUnit(text, i);
        if (unit < 0) {  // another escape: copied whole, so an escaped quote stays inside the string
            out.append(text.substr(i, 2));
            i += 2;
            continue;
        }
        if (isHigh(unit) && isLow(escapedUnit(text, i + 6))) {
            out.append(text.substr(i, 12));
            i += 12;
        } else if (isHigh(unit) || isLow(unit)) {
            out += "\\ufffd";
            i += 6;
        } else {
            out.append(text.substr(i, 6));
            i += 6;
        }
    }
    return out;
}

Json parseUntrustedJson(std::string_view text, int maxDepth) {
    try {
        return Json::parse(
            replaceLoneSurrogateEscapes(text),
            [maxDepth](int depth, Json::parse_event_t, Json&) {
                // The exception leaves the parse at once; allow_exceptions=false silences only the
                // parser's own errors, hence the catch below.
                if (depth > maxDepth) throw TooDeep{};
                return true;
            },
            /*allow_exceptions=*/false);
    } catch (const TooDeep&) {
        return Json(Json::value_t::discarded);
    }
}

}  // namespace quelvar
