#include "core/unicode_text.h"

namespace quelvar::text {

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
    size_t begin = s.size(), end = 0;
    for (size_t i = 0; i < s.size();) {
        const size_t at = i;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // ASCII, the common case, without decoding.
        const bool trimmed = c < 0x80 ? (++i, c == ' ' || (c >= 0x09 && c <= 0x0D)) : isTrimmedSpace(nextCodePoint(s, i));
        if (!trimmed) {
            if (begin == s.size()) begin = at;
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
