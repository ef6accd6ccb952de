/*
 * Decodes UTF-8 one code point at a time and builds the module's handling of white space on that.
 * Validation and trimming walk a text through the same decoder, which moves the index forward on
 * failure too, so their loops end on invalid input. Removing control characters works on single
 * bytes and decodes nothing.
 */
#include "core/unicode_text.h"

namespace quelvar::text {

bool decodeUtf8(std::string_view s, size_t& i, char32_t& cp) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        cp = c;
        return true;
    }
    int extra;
    char32_t value, least;
    if ((c >> 5) == 0x6) extra = 1, value = c & 0x1F, least = 0x80;
    else if ((c >> 4) == 0xE) extra = 2, value = c & 0x0F, least = 0x800;
    else if ((c >> 3) == 0x1E) extra = 3, value = c & 0x07, least = 0x10000;
    else {
        ++i;
        return false;
    }
    // The last byte needed is at i + extra. With E2 82 alone at index 0, extra is 2 and the size
    // is 2, so the sequence is refused before a byte past the end is read.
    if (i + extra >= s.size()) {
        ++i;
        return false;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        value = (value << 6) | (cc & 0x3F);
    }
    // C0 80 arrives here with value 0, below the least 0x80 of a two-byte sequence: overlong.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += extra + 1;
    cp = value;
    return true;
}

char32_t nextCodePoint(std::string_view s, size_t& i) {
    char32_t cp;
    return decodeUtf8(s, i, cp) ? cp : 0xFFFD;
}

bool isValidUtf8(std::string_view s) {
    char32_t cp;
    for (size_t i = 0; i < s.size();)
        if (!decodeUtf8(s, i, cp)) return false;
    return true;
}

bool isWordSeparator(char32_t cp) {
    switch (cp) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::string_view trimSpace(std::string_view s) {
    // begin at s.size() means nothing kept yet; a blank text leaves it there with end at 0, which
    // the return turns into an empty view.
    size_t begin = s.size(), end = 0;
    for (size_t i = 0; i < s.size();) {
        const size_t at = i;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // ASCII, the common case, without decoding.
        const bool trimmed = c < 0x80 ? (++i, c == ' ' || (c >= 0x09 && c <= 0x0D)) : isTrimmedSpace(nextCodePoint(s, i));
        if (!trimmed) {
            if (begin == s.size()) begin = at;
            // i is already past the character, so a multi-byte one is kept whole.
            end = i;
        }
    }
    return begin >= end ? std::string_view() : s.substr(begin, end - begin);
}

std::string sanitizeTranscript(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // A byte below 0x20 is never part of a longer UTF-8 sequence, so the
    // controls can go byte by byte.
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') out.push_back(ch);
    }
    return out;
}

}  // namespace quelvar::text
