/*
 * Counts words in one pass over UTF-8 text without building a list of them. Each decoded code
 * point is sorted into a Kind, by direct tests for ASCII and white space and by binary search in a
 * range table for the rest. The counting loop keeps a small state: whether a piece is open,
 * whether it was counted, and what its last character was. A piece is counted at its first letter
 * or digit, so later characters only decide whether it goes on. Middle characters need a look
 * ahead, and runs in dictionary scripts are gathered as UTF-16 and handed to the caller's counter.
 */
#include "core/word_count.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "core/unicode_text.h"

namespace quelvar::text {

namespace {

// What a code point is to the word count; the word-boundary classes of
// UAX #29 that matter for counting, plus the two kinds counted apart.
enum class Kind : unsigned char {
    letter,        // default for anything not listed
    hebrew,        // Hebrew letters (they join across a double quote)
    numeric,
    extend,        // marks, joiners, variation selectors: belong to what precedes
    midLetter,     // joins two letters:  · ‧
    midNum,        // joins two digits:   , ;
    midNumLet,     // joins either pair:  . ’
    singleQuote,   // ' (joins either pair)
    doubleQuote,   // " (joins two Hebrew letters)
    extendNumLet,  // _ and other connectors
    ideographic,   // one word per character
    dictionary,    // Thai, Lao, Khmer, Burmese
    // space and other have the same effect on the count, both end a piece; space also stands for
    // the end of the text when countWords looks ahead.
    space,
    other,         // punctuation, symbols, emoji, controls
};

// Both ends are inclusive. The search in kindOf relies on the table's order by `first`, so a new
// range goes in its sorted place and must not overlap its neighbours.
struct Range {
    char32_t first, last;
    Kind kind;
};

// Sorted, without overlaps; what is not here (above ASCII) is a letter.
constexpr Range kRanges[] = {
    {0x0080, 0x009F, Kind::other},
    {0x00A1, 0x00A9, Kind::other},      {0x00AB, 0x00AC, Kind::other},   {0x00AD, 0x00AD, Kind::extend},
    {0x00AE, 0x00B4, Kind::other},      {0x00B6, 0x00B6, Kind::other},   {0x00B7, 0x00B7, Kind::midLetter},
    {0x00B8, 0x00B9, Kind::other},      {0x00BB, 0x00BF, Kind::other},   {0x00D7, 0x00D7, Kind::other},
    {0x00F7, 0x00F7, Kind::other},
    {0x0300, 0x036F, Kind::extend},     {0x037E, 0x037E, Kind::midNum},  {0x0387, 0x0387, Kind::midLetter},
    {0x0483, 0x0489, Kind::extend},     {0x055A, 0x055E, Kind::other},   {0x055F, 0x055F, Kind::midLetter},
    {0x0589, 0x0589, Kind::midNum},     {0x058A, 0x058A, Kind::other},
    {0x0591, 0x05BD, Kind::extend},     {0x05BE, 0x05BE, Kind::other},   {0x05BF, 0x05BF, Kind::extend},
    {0x05C0, 0x05C0, Kind::other},      {0x05C1, 0x05C2, Kind::extend},  {0x05C3, 0x05C3, Kind::other},
    {0x05C4, 0x05C5, Kind::extend},     {0x05C6, 0x05C6, Kind::other},   {0x05C7, 0x05C7, Kind::extend},
    {0x05D0, 0x05EA, Kind::hebrew},     {0x05EF, 0x05F3, Kind::hebrew},  {0x05F4, 0x05F4, Kind::midLetter},
    {0x0600, 0x0605, Kind::extend},     {0x0606, 0x060B, Kind::other},   {0x060C, 0x060D, Kind::midNum},
    {0x060E, 0x060F, Kind::other},      {0x0610, 0x061A, Kind::extend},  {0x061B, 0x061B, Kind::other},
    {0x061C, 0x061C, Kind::extend},     {0x061D, 0x061F, Kind::other},   {0x064B, 0x065F, Kind::extend},
    {0x0660, 0x0669, Kind::numeric},    {0x066A, 0x066A, Kind::other},   {0x066B, 0x066B, Kind::numeric},
    {0x066C, 0x066C, Kind::midNum},     {0x066D, 0x066D, Kind::other},   {0x0670, 0x0670, Kind::extend},
    {0x06D4, 0x06D4, Kind::other},      {0x06D6, 0x06DD, Kind::extend},  {0x06DE, 0x06DE, Kind::other},
    {0x06DF, 0x06E4, Kind::extend},     {0x06E7, 0x06E8, Kind::extend},  {0x06E9, 0x06E9, Kind::other},
    {0x06EA, 0x06ED, Kind::extend},     {0x06F0, 0x06F9, Kind::numeric}, {0x06FD, 0x06FE, Kind::other},
    {0x0964, 0x0965, Kind::other},      {0x0966, 0x096F, Kind::numeric}, {0x0970, 0x0970, Kind::other},
    {0x09E6, 0x09EF, Kind::numeric},    {0x0A66, 0x0A6F, Kind::numeric}, {0x0AE6, 0x0AEF, Kind::numeric},
    {0x0B66, 0x0B6F, Kind::numeric},    {0x0BE6, 0x0BEF, Kind::numeric}, {0x0C66, 0x0C6F, Kind::numeric},
    {0x0CE6, 0x0CEF, Kind::numeric},    {0x0D66, 0x0D6F, Kind::numeric},
    // Thai, Lao
    {0x0E01, 0x0E3A, Kind::dictionary}, {0x0E3F, 0x0E3F, Kind::other},   {0x0E40, 0x0E4E, Kind::dictionary},
    {0x0E4F, 0x0E4F, Kind::other},      {0x0E50, 0x0E59, Kind::numeric}, {0x0E5A, 0x0E5B, Kind::other},
    {0x0E81, 0x0ECF, Kind::dictionary}, {0x0ED0, 0x0ED9, Kind::numeric}, {0x0EDC, 0x0EDF, Kind::dictionary},
    // Burmese
    {0x1000, 0x103F, Kind::dictionary}, {0x1040, 0x1049, Kind::numeric}, {0x104A, 0x104F, Kind::other},
    {0x1050, 0x108F, Kind::dictionary}, {0x1090, 0x1099, Kind::numeric}, {0x109A, 0x109F, Kind::dictionary},
    // Khmer
    {0x1780, 0x17D3, Kind::dictionary}, {0x17D4, 0x17D6, Kind::other},   {0x17D7, 0x17D7, Kind::dictionary},
    {0x17D8, 0x17DB, Kind::other},      {0x17DC, 0x17DD, Kind::dictionary}, {0x17E0, 0x17E9, Kind::numeric},
    {0x19E0, 0x19FF, Kind::other},
    {0x1AB0, 0x1AFF, Kind::extend},     {0x1DC0, 0x1DFF, Kind::extend},
    {0x200B, 0x200B, Kind::other},      {0x200C, 0x200F, Kind::extend},  {0x2010, 0x2017, Kind::other},
    {0x2018, 0x2019, Kind::midNumLet},  {0x201A, 0x2023, Kind::other},   {0x2024, 0x2024, Kind::midNumLet},
    {0x2025, 0x2026, Kind::other},      {0x2027, 0x2027, Kind::midLetter}, {0x202A, 0x202E, Kind::extend},
    {0x2030, 0x203E, Kind::other},      {0x203F, 0x2040, Kind::extendNumLet}, {0x2041, 0x2043, Kind::other},
    {0x2044, 0x2044, Kind::midNum},     {0x2045, 0x2053, Kind::other},   {0x2054, 0x2054, Kind::extendNumLet},
    {0x2055, 0x205E, Kind::other},      {0x2060, 0x206F, Kind::extend},  {0x20A0, 0x20CF, Kind::other},
    {0x20D0, 0x20FF, Kind::extend},     {0x2100, 0x214F, Kind::other},   {0x2190, 0x24B5, Kind::other},
    {0x24EA, 0x2BFF, Kind::other},      {0x2E00, 0x2FFF, Kind::other},
    // CJK symbols, kana
    {0x3001, 0x3004, Kind::other},      {0x3005, 0x3007, Kind::ideographic}, {0x3008, 0x3020, Kind::other},
    {0x3021, 0x3029, Kind::ideographic}, {0x302A, 0x302F, Kind::extend}, {0x3030, 0x3030, Kind::other},
    {0x3031, 0x3035, Kind::extend},     {0x3036, 0x3037, Kind::other},   {0x3038, 0x303C, Kind::ideographic},
    {0x303D, 0x303F, Kind::other},      {0x3041, 0x3096, Kind::ideographic}, {0x3099, 0x309E, Kind::extend},
    {0x309F, 0x309F, Kind::ideographic}, {0x30A0, 0x30A0, Kind::other},  {0x30A1, 0x30FA, Kind::ideographic},
    {0x30FB, 0x30FB, Kind::other},      {0x30FC, 0x30FE, Kind::extend},  {0x30FF, 0x30FF, Kind::ideographic},
    {0x31F0, 0x31FF, Kind::ideographic}, {0x3200, 0x33FF, Kind::other},  {0x3400, 0x4DBF, Kind::ideographic},
    {0x4DC0, 0x4DFF, Kind::other},      {0x4E00, 0x9FFF, Kind::ideographic},
    {0xA9E0, 0xA9FE, Kind::dictionary}, {0xAA60, 0xAA7F, Kind::dictionary},
    {0xF900, 0xFAFF, Kind::ideographic},
    {0xFB1D, 0xFB1D, Kind::hebrew},     {0xFB1E, 0xFB1E, Kind::extend},  {0xFB1F, 0xFB28, Kind::hebrew},
    {0xFB29, 0xFB29, Kind::other},      {0xFB2A, 0xFB4F, Kind::hebrew},
    {0xFE00, 0xFE0F, Kind::extend},     {0xFE10, 0xFE10, Kind::midNum},  {0xFE11, 0xFE12, Kind::other},
    {0xFE13, 0xFE13, Kind::midLetter},  {0xFE14, 0xFE14, Kind::midNum},  {0xFE15, 0xFE19, Kind::other},
    {0xFE20, 0xFE2F, Kind::extend},     {0xFE30, 0xFE32, Kind::other},   {0xFE33, 0xFE34, Kind::extendNumLet},
    {0xFE35, 0xFE4C, Kind::other},      {0xFE4D, 0xFE4F, Kind::extendNumLet}, {0xFE50, 0xFE50, Kind::midNum},
    {0xFE51, 0xFE51, Kind::other},      {0xFE52, 0xFE52, Kind::midNumLet}, {0xFE53, 0xFE53, Kind::other},
    {0xFE54, 0xFE54, Kind::midNum},     {0xFE55, 0xFE6F, Kind::other},
    {0xFF01, 0xFF06, Kind::other},      {0xFF07, 0xFF07, Kind::midNumLet}, {0xFF08, 0xFF0B, Kind::other},
    {0xFF0C, 0xFF0C, Kind::midNum},     {0xFF0D, 0xFF0D, Kind::other},   {0xFF0E, 0xFF0E, Kind::midNumLet},
    {0xFF0F, 0xFF0F, Kind::other},      {0xFF10, 0xFF19, Kind::numeric}, {0xFF1A, 0xFF1A, Kind::other},
    {0xFF1B, 0xFF1B, Kind::midNum},     {0xFF1C, 0xFF20, Kind::other},   {0xFF3B, 0xFF3E, Kind::other},
    {0xFF3F, 0xFF3F, Kind::extendNumLet}, {0xFF40, 0xFF40, Kind::other}, {0xFF5B, 0xFF65, Kind::other},
    {0xFF66, 0xFF6F, Kind::ideographic}, {0xFF70, 0xFF70, Kind::extend}, {0xFF71, 0xFF9D, Kind::ideographic},
    {0xFF9E, 0xFF9F, Kind::extend},     {0xFFE0, 0xFFEE, Kind::other},   {0xFFF9, 0xFFFB, Kind::extend},
    {0xFFFC, 0xFFFF, Kind::other},
    {0x1B000, 0x1B16F, Kind::ideographic},
    {0x1D7CE, 0x1D7FF, Kind::numeric},
    {0x1F000, 0x1F3FA, Kind::other},    {0x1F3FB, 0x1F3FF, Kind::extend}, {0x1F400, 0x1FBFF, Kind::other},
    {0x20000, 0x323AF, Kind::ideographic},
    {0xE0000, 0xE0FFF, Kind::extend},
};

// White space is tested before the table is searched, and the order matters: U+00A0 and U+3000 are
// in no range and would come out as letters, joining the words on either side of them.
Kind kindOf(char32_t cp) {
    if (cp < 0x80) {
        if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z')) return Kind::letter;
        if (cp >= '0' && cp <= '9') return Kind::numeric;
        switch (cp) {
            case ' ': case '\t': case '\n': case '\v': case '\f': case '\r': return Kind::space;
            case '.': return Kind::midNumLet;
            case ',': case ';': return Kind::midNum;
            case '\'': return Kind::singleQuote;
            case '"': return Kind::doubleQuote;
            case '_': return Kind::extendNumLet;
            default: return Kind::other;
        }
    }
    if (isTrimmedSpace(cp)) return Kind::space;
    // Finds the first range that starts after cp, so the one before it is the only range that can
    // hold cp. For U+00B7 that is the single-character range of the middle dot. For U+00B5 it is
    // 0x00AE to 0x00B4, which ends too early, so the character is a letter.
    const auto* it = std::upper_bound(std::begin(kRanges), std::end(kRanges), cp,
                                      [](char32_t c, const Range& r) { return c < r.first; });
    if (it != std::begin(kRanges) && cp <= std::prev(it)->last) return std::prev(it)->kind;
    // Greek, Cyrillic and Hangul letters end up here, so text in those scripts is counted by its
    // spaces and punctuation and needs no ranges of its own.
    return Kind::letter;
}

bool isAlphabetic(Kind k) { return k == Kind::letter || k == Kind::hebrew; }

// Whether a middle character between `before` and `after` keeps one word.
bool joins(Kind before, Kind mid, Kind after) {
    switch (mid) {
        case Kind::midLetter:
            return isAlphabetic(before) && isAlphabetic(after);
        case Kind::midNum:
            return before == Kind::numeric && after == Kind::numeric;
        // Both sides must be of the same sort: "e.g" and "3.14" hold together, while "a.1" has a
        // letter before and a digit after and becomes two words.
        case Kind::midNumLet:
        case Kind::singleQuote:
            return (isAlphabetic(before) && isAlphabetic(after)) ||
                   (before == Kind::numeric && after == Kind::numeric);
        // Hebrew abbreviations are written with a double quote before the last letter. Between
        // Latin letters the same character ends the word, so a"b counts as two.
        case Kind::doubleQuote:
            return before == Kind::hebrew && after == Kind::hebrew;
        default:
            return false;
    }
}

// Code points from U+10000 up become a surrogate pair: U+1F3FB less 0x10000 is 0xF3FB, whose upper
// bits give 0xD83C and whose low ten bits give 0xDFFB.
void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

}  // namespace

// Invalid UTF-8 needs no branch of its own: nextCodePoint turns a bad byte into U+FFFD, which the
// table lists as other, so it ends the piece. "ab", a stray byte and "cd" count as two words. An
// empty text gives 0.
int countWords(std::string_view s, DictionaryWordCounter dictionary) {
    int words = 0;
    // The piece being read: whether a letter or digit may still join it,
    // whether it has been counted, and the kind of its last character that
    // was not an extender.
    bool open = false, counted = false;
    Kind last = Kind::space;
    std::u16string run;
    for (size_t i = 0; i < s.size();) {
        size_t at = i;
        const char32_t cp = nextCodePoint(s, i);
        const Kind kind = kindOf(cp);
        switch (kind) {
            case Kind::extend:
                // This goes on with the outer loop and skips the assignment to `last` at its end,
                // so in "e" with a combining accent followed by "'s" the apostrophe still sees a
                // letter before it.
                continue;  // belongs to what precedes it
            case Kind::letter:
            case Kind::hebrew:
            case Kind::numeric: {
                // A piece opened by an underscore arrives here open but uncounted, and its first
                // letter or digit counts it. "_a_" is therefore one word and "___" none.
                if (!open) open = true, counted = false;
                if (!counted) ++words, counted = true;
                // The rest of an ASCII word at once: it cannot end it.
                Kind lastAscii = kind;
                while (i < s.size()) {
                    const unsigned char c = static_cast<unsigned char>(s[i]);
                    // Setting bit 0x20 folds upper case onto lower case, and no other ASCII
                    // character lands between a and z by it. Bytes of multi-byte characters stay
                    // at 0x80 or above and stop the loop, so the outer loop decodes them whole.
                    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') lastAscii = Kind::letter;
                    else if (c >= '0' && c <= '9') lastAscii = Kind::numeric;
                    else break;
                    ++i;
                }
                // The kind of the last byte taken, not of the first: in "a1,2" the comma must see
                // the digit 1 before it to join with the 2 and keep one word. With the kind of "a"
                // it would split.
                last = lastAscii;
                continue;
            }
            case Kind::extendNumLet:
                // A connector opens a piece or carries it on, but counts nothing by itself, so
                // "snake_case" stays one word.
                if (!open) open = true, counted = false;
                break;
            case Kind::midLetter:
            case Kind::midNum:
            case Kind::midNumLet:
            case Kind::singleQuote:
            case Kind::doubleQuote: {
                // Look past extenders at what follows.
                Kind after = Kind::space;
                // Reads ahead with its own index; i stays put, so the character found here is
                // still handled by the outer loop in its turn.
                for (size_t j = i; j < s.size();) {
                    after = kindOf(nextCodePoint(s, j));
                    if (after != Kind::extend) break;
                    // If the text ends after nothing but extenders, `after` must say space, as it
                    // does when nothing follows at all.
                    after = Kind::space;
                }
                // In "don't" the apostrophe has letters on both sides, so the piece stays open and
                // the t adds nothing. In "a..b" the first dot is followed by another dot, which
                // joins nothing, so the piece ends and b starts a second word.
                if (open && joins(last, kind, after)) continue;  // `last` stays the letter or digit
                open = false;
                break;
            }
            case Kind::ideographic:
                // Counted at once and left closed, so a letter right after it starts a new word. A
                // kana length mark is an extender and adds nothing: two kana with one between them
                // make two words.
                ++words;
                open = false;
                break;
            case Kind::dictionary: {
                // The whole run, with its marks, goes to the breaker at once.
                run.clear();
                appendUtf16(run, cp);
                // `at` holds the start of the character about to be read. The first one outside
                // the run is put back through it, so a Latin letter right after Thai text is still
                // seen and counted by the outer loop.
                for (at = i; i < s.size(); at = i) {
                    const char32_t next = nextCodePoint(s, i);
                    const Kind k = kindOf(next);
                    if (k != Kind::dictionary && k != Kind::extend) {
                        i = at;
                        break;
                    }
                    appendUtf16(run, next);
                }
                std::optional<int> found = dictionary ? dictionary(run) : std::nullopt;
                // An answer of 0 is taken as it is; only a missing answer, from the counter or
                // because there is none, falls back to one word for the run.
                words += found ? *found : 1;
                open = false;
                break;
            }
            case Kind::space:
            case Kind::other:
                // `counted` may keep its old value here, since it is reset whenever a piece opens.
                open = false;
                break;
        }
        // Reached only by the cases that break. Letters and digits have set `last` themselves, and
        // extenders and joining characters leave it alone.
        last = kind;
    }
    return words;
}

}  // namespace quelvar::text
