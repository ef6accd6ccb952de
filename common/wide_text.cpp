/*
 * Converts text between UTF-8 and wchar_t strings, one code point at a time. Decoding and encoding
 * replace what they cannot represent and carry on, so they give a result for any input. The exact
 * variant first looks for unpaired surrogates and returns none if it finds one, then uses the
 * ordinary encoder. No state is kept between calls.
 */
#include "wide_text.h"

#include <cstdint>

namespace quelvar::platform {

// Portable conversions (wchar_t is UTF-16 on Windows, UTF-32 elsewhere).
// Invalid input becomes U+FFFD instead of failing.
std::wstring widen(std::string_view s) {
    std::wstring out;
    // Enough for any input: no byte yields more than one unit, and four bytes yield at most two.
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // These defaults are the failure case: a byte that no branch accepts gives U+FFFD and is
        // skipped alone.
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6 && i + 1 < s.size()) {
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
            len = 2;
            // Also refuses overlong forms such as C0 80. Only the lead byte is consumed on
            // failure, so C3 41 gives U+FFFD and then "A".
            if ((s[i + 1] & 0xC0) != 0x80 || cp < 0x80) cp = 0xFFFD, len = 1;
        } else if ((c >> 4) == 0xE && i + 2 < s.size()) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            len = 3;
            // Surrogate values are refused too, as they are not characters by themselves.
            if ((s[i + 1] & 0xC0) != 0x80 || (s[i + 2] & 0xC0) != 0x80 || cp < 0x800 ||
                (cp >= 0xD800 && cp <= 0xDFFF))
                cp = 0xFFFD, len = 1;
        } else if ((c >> 3) == 0x1E && i + 3 < s.size()) {
            cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            len = 4;
            if ((s[i + 1] & 0xC0) != 0x80 || (s[i + 2] & 0xC0) != 0x80 || (s[i + 3] & 0xC0) != 0x80 ||
                cp < 0x10000 || cp > 0x10FFFF)
                cp = 0xFFFD, len = 1;
        }
        i += len;
        if constexpr (sizeof(wchar_t) == 2) {
            if (cp >= 0x10000) {
                // U+1F600 leaves 0xF600, which splits into D83D and DE00.
                cp -= 0x10000;
                out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
                out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
                continue;
            }
        }
        out.push_back(static_cast<wchar_t>(cp));
    }
    return out;
}

std::string narrow(std::wstring_view w) {
    std::string out;
    out.reserve(w.size());
    for (size_t i = 0; i < w.size(); ++i) {
        char32_t cp = static_cast<char32_t>(w[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            // Joins a surrogate pair and skips its second half; a lone half becomes U+FFFD below.
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(w[i + 1]) - 0xDC00);
                ++i;
            } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                cp = 0xFFFD;
            }
        }
        if (cp > 0x10FFFF) cp = 0xFFFD;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// For callers that must not lose anything to replacement. With a wider wchar_t the check is
// compiled out and a result is always returned.
std::optional<std::string> narrowExact(std::wstring_view w) {
    if constexpr (sizeof(wchar_t) == 2) {
        for (size_t i = 0; i < w.size(); ++i) {
            const auto c = static_cast<char32_t>(w[i]);
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) ++i;
            else if (c >= 0xD800 && c <= 0xDFFF) return std::nullopt;
        }
    }
    return narrow(w);
}

}  // namespace quelvar::platform
