/*
 * Picks the family that draws a code point and remembers the choice. familyFor() looks in
 * `_answers` and calls choose() for a new code point, which goes through its sources in order and
 * stops at the first that passes. The FontSystem supplies the facts, and in each step its
 * hasGlyph() has the last word.
 */
#include "font_chain.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace quelvar::engine {

namespace {

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower() is undefined for negative values other than EOF, and bytes of a UTF-8
               // name can be negative as char, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool MemoryFontFile::read(std::size_t offset, unsigned char* out, std::size_t count) {
    // Subtracting avoids the overflow that offset + count could have, and the first test keeps the
    // subtraction from wrapping: with 100 bytes, offset 90 and count 20, 20 > 10 fails.
    if (offset > _data.size() || count > _data.size() - offset) return false;
    std::memcpy(out, _data.data() + offset, count);
    return true;
}

bool isEmoji(char32_t cp) {
    static const char32_t kRanges[][2] = {
        {0x1F000, 0x1F02F}, {0x1F0A0, 0x1F0FF}, {0x1F100, 0x1F1FF},  // tiles, cards, enclosed, regional indicators
        {0x1F300, 0x1F5FF}, {0x1F600, 0x1F64F}, {0x1F680, 0x1F6FF},  // pictographs, faces, transport
        {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},                      // supplemental pictographs
        {0x2600, 0x26FF},   {0x2700, 0x27BF},                        // symbols and dingbats
        {0x2B50, 0x2B55},   {0x231A, 0x231B},   {0x23E9, 0x23F3},
    };
    for (const auto& r : kRanges)
        if (cp >= r[0] && cp <= r[1]) return true;
    return false;
}

const std::vector<std::string>& FontChain::preferredFamilies() {
    // Nirmala UI: the Indic scripts; Leelawadee UI: Thai, Lao, Khmer; Segoe
    // UI: Arabic and Hebrew (asked for them by the shaper).
    static const std::vector<std::string> kFamilies = {"Microsoft YaHei UI", "Yu Gothic UI", "Malgun Gothic",
                                                       "Nirmala UI", "Leelawadee UI", "Segoe UI",
                                                       "Segoe UI Symbol"};
    return kFamilies;
}

const std::vector<std::string>& FontChain::emojiFamilies() {
    static const std::vector<std::string> kFamilies = {"Segoe UI Emoji", "Noto Color Emoji"};
    return kFamilies;
}

bool FontChain::installed(const std::string& family) {
    const auto& all = _system.families();
    return std::any_of(all.begin(), all.end(), [&](const std::string& f) { return sameName(f, family); });
}

bool FontChain::serves(const std::string& family, char32_t cp) {
    return installed(family) && _system.covers(family, cp) && _system.hasGlyph(family, cp);
}

// Characters that are never drawn from another font: controls, surrogates,
// noncharacters and U+FFFD (the screen's own fallback glyph stands for it).
static bool drawable(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    // The mask catches the last two code points of each plane: 0x1FFFE and 0x1FFFF both give
    // 0xFFFE.
    if (cp == 0xFFFD || (cp & 0xFFFE) == 0xFFFE || (cp >= 0xFDD0 && cp <= 0xFDEF)) return false;
    return cp <= 0x10FFFF;
}

std::string FontChain::choose(char32_t cp) {
    if (!drawable(cp)) return {};
    for (const auto& family : _screenFamilies)
        if (_system.hasGlyph(family, cp)) return family;
    if (isEmoji(cp)) {
        for (const auto& family : emojiFamilies())
            if (installed(family) && _system.hasGlyph(family, cp)) return family;
    }
    std::string named = _system.fallbackFamily(cp);
    // The system's suggestion is checked like the others; if it fails, the search goes on with the
    // preferred families.
    if (!named.empty() && installed(named) && _system.hasGlyph(named, cp)) return named;
    for (const auto& family : preferredFamilies())
        if (serves(family, cp)) return family;
    for (const auto& family : _system.families())
        if (_system.covers(family, cp) && _system.hasGlyph(family, cp)) return family;
    return {};
}

const std::string& FontChain::familyFor(char32_t cp) {
    // An empty answer is kept too, so a character without a font is searched for once. Later
    // insertions into a std::map leave references valid, so the result holds until reset().
    auto it = _answers.find(cp);
    if (it == _answers.end()) it = _answers.emplace(cp, choose(cp)).first;
    return it->second;
}

}  // namespace quelvar::engine
