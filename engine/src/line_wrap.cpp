#include "line_wrap.h"

#include <cstddef>

#include "text_layout.h"

namespace quelvar::engine {

namespace {

// Bytes of text laid out first to find a line's end; four times more each
// time the text laid out still fits.
constexpr std::size_t kFirstLookAhead = 256;

constexpr char32_t kZeroWidthJoiner = 0x200D;

bool isBlank(char32_t cp) { return cp == ' ' || cp == '\t' || cp == 0x3000; }

// Ideographs and kana: a line may end between any two of them.
bool isIdeograph(char32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x2FFF) || (cp >= 0x3040 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0x20000 && cp <= 0x3FFFF);
}

// Punctuation a line may end after, with no space following.
bool breaksAfter(char32_t cp) {
    switch (cp) {
    case '.': case ',': case ';': case '!': case '?': case '"':
    case 0x060C: case 0x061B: case 0x061F: case 0x06D4:  // Arabic comma, semicolon, question mark, full stop
    case 0x0964: case 0x0965:                            // Devanagari dandas
    case 0x3001: case 0x3002:                            // ideographic comma and full stop
    case 0xFF01: case 0xFF0C: case 0xFF0E: case 0xFF1F:  // fullwidth ! , . ?
        return true;
    default:
        return isIdeograph(cp);
    }
}

// Whether `cp` stays with the character before it (a mark, a skin tone, the
// next part of an emoji sequence).
bool staysWithPrevious(char32_t prev, char32_t cp) {
    return prev == kZeroWidthJoiner || joinsPreviousCharacter(cp) || (cp >= 0x1F3FB && cp <= 0x1F3FF);
}

// The first character boundary at or after `p`.
const char* boundaryFrom(const char* p, const char* end) {
    while (p < end && (static_cast<unsigned char>(*p) & 0xC0) == 0x80) ++p;
    return p;
}

}  // namespace

const char* wrapPosition(const char* begin, const char* end, float maxWidth, const LineMeasure& measure) {
    if (begin >= end) return end;

    // The text ahead, laid out until it is wider than the line (or all of it).
    std::vector<float> advances;
    const char* ahead = end;
    for (std::size_t length = kFirstLookAhead;; length *= 4) {
        ahead = length >= std::size_t(end - begin) ? end : boundaryFrom(begin + length, end);
        advances.assign(std::size_t(ahead - begin), 0.0f);
        measure.advances(begin, ahead, advances);
        advances.resize(std::size_t(ahead - begin), 0.0f);
        float total = 0;
        for (float a : advances) total += a;
        if (ahead == end || total > maxWidth) break;
    }

    // Where the line may end, up to the first character that does not fit.
    std::vector<const char*> breaks;     // after words, punctuation, ideographs
    std::vector<const char*> inFirstWord;  // between the characters of a first word too long for the line
    float lineWidth = 0, blanks = 0;       // up to the last character that is not blank, and the blanks after it
    bool overflows = false;
    char32_t prev = 0;
    auto p = reinterpret_cast<const unsigned char*>(begin);
    const auto stop = reinterpret_cast<const unsigned char*>(ahead);
    while (p < stop) {
        const char* at = reinterpret_cast<const char*>(p);
        const char32_t cp = decodeUtf8(p, stop);
        float w = 0;
        for (auto k = std::size_t(at - begin); k < std::size_t(reinterpret_cast<const char*>(p) - begin); ++k)
            w += advances[k];
        const bool joins = prev && staysWithPrevious(prev, cp);
        if (!joins && lineWidth > maxWidth) {  // the character before (with its marks) did not fit
            overflows = true;
            break;
        }
        if (isBlank(cp)) {
            if (prev && !isBlank(prev)) breaks.push_back(at);
            blanks += w;
        } else {
            if (prev && !joins && !isBlank(prev) && (isIdeograph(cp) || breaksAfter(prev))) breaks.push_back(at);
            if (prev && !joins && breaks.empty()) inFirstWord.push_back(at);
            lineWidth += blanks + w;
            blanks = 0;
        }
        prev = cp;
    }
    if (lineWidth > maxWidth) overflows = true;

    // The line as it is drawn: the widest end that fits.
    auto fits = [&](const char* at) {
        const char* e = at;
        while (e > begin && (e[-1] == ' ' || e[-1] == '\r')) --e;
        return measure.width(begin, e) <= maxWidth;
    };
    if (!overflows && ahead == end && fits(end)) return end;
    // Only blanks made the text ahead too wide: the line ends at its last word.
    if (!overflows && ahead != end && !breaks.empty() && fits(breaks.back())) return breaks.back();
    auto widestFitting = [&](const std::vector<const char*>& ends) -> const char* {
        if (ends.empty() || !fits(ends.front())) return nullptr;
        if (fits(ends.back())) return ends.back();
        std::size_t lo = 0, hi = ends.size() - 1;  // ends[lo] fits, ends[hi] does not
        while (hi - lo > 1) {
            const std::size_t mid = lo + (hi - lo) / 2;
            (fits(ends[mid]) ? lo : hi) = mid;
        }
        return ends[lo];
    };
    if (const char* at = widestFitting(breaks)) return at;
    if (const char* at = widestFitting(inFirstWord)) return at;
    return begin;
}

}  // namespace quelvar::engine
