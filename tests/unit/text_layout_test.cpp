// Complex text, portable part: the quick scan that keeps plain scripts on
// ImGui's own path, the runs of a line in visual order, and HarfBuzz's glyphs
// on Debian's fonts (the ones the Windows tests draw with under Wine).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_layout.h"
#include "unit/debian_fonts.h"

namespace quelvar::engine {
namespace {

// Exercises the steps between a line of UTF-8 and positioned glyphs. A quick scan decides whether
// the line needs shaping at all, itemiseLine cuts it into runs, and HbFont::shape turns one run
// into glyphs. A run holds byte offsets, so it is only meaningful with the buffer it was made
// from, and shape must get that same buffer. capClusterMarks rewrites the text, so it has to come
// before itemising. In each test that shapes, the FontFile is declared before the HbFont built on
// its face and therefore outlives it.
struct ScanCase {
    const char* name;
    const char* text;
    bool complex;
};

TEST(TextLayout, OnlyShapedAndRightToLeftScriptsLeaveThePlainPath) {
    const ScanCase cases[] = {
        {"ASCII", "Hello, world! 0123456789 and a longer line of text", false},
        {"Latin accents", "Grüße, Äpfel, Öl, façade, naïve", false},
        {"Cyrillic", "Привет, как дела?", false},
        {"Greek", "Καλημέρα κόσμε", false},
        {"Armenian", "Բարեւ", false},
        {"CJK", "你好，世界 こんにちは 안녕하세요", false},
        {"emoji", "😀 🎉 👍", false},
        {"Arabic", "مرحبا", true},
        {"Hebrew", "שלום", true},
        {"Devanagari", "हिन्दी", true},
        {"Bengali", "বাংলা", true},
        {"Thai", "ภาษาไทย", true},
        {"Arabic after a long Latin run", "Meeting at 3 pm in the office, room 12 في المكتب", true},
        {"right-to-left mark", "abc\u200Fdef", true},
        {"Arabic presentation form", "\uFEFB", true},
        {"truncated sequence", "abc\xD8", false},
    };
    for (const auto& c : cases) {
        const std::string s = c.text;
        // The scan works on a begin and end pointer. The last case ends in 0xD8, which opens
        // two-byte sequences from U+0600 on: with no second byte the answer must be plain, and the
        // scan may not look past the end for one.
        EXPECT_EQ(needsComplexLayout(s.data(), s.data() + s.size()), c.complex) << c.name;
    }
}

struct RunsCase {
    const char* name;
    std::string text;
    bool rtl;                                          // the paragraph's direction
    std::vector<std::pair<std::string, bool>> runs;    // left to right on screen: text, drawn right to left
    // Parallel to runs: entry i says whether run i goes to the shaper. "123" between two Arabic
    // words is false although its paragraph runs right to left.
    std::vector<bool> shaped;
};

TEST(TextLayout, RunsComeInVisualOrderWithNumbersAndEnglishLeftToRight) {
    const RunsCase cases[] = {
        {"English with an Arabic run at its end", "Meeting at 3 pm في المكتب", false,
         {{"Meeting at 3 pm ", false}, {"في المكتب", true}}, {false, true}},
        {"a number between Arabic words", "العدد 123 هنا", true,
         {{" هنا", true}, {"123", false}, {"العدد ", true}}, {true, false, true}},
        {"English inside Hebrew", "שלום Quelvar עולם", true,
         {{" עולם", true}, {"Quelvar", false}, {"שלום ", true}}, {true, false, true}},
        {"Devanagari, left to right", "नमस्ते दुनिया", false, {{"नमस्ते दुनिया", false}}, {true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LineRuns line = itemiseLine(c.text.data(), c.text.data() + c.text.size());
        EXPECT_EQ(line.rtl, c.rtl);
        std::vector<std::pair<std::string, bool>> runs;
        std::vector<bool> shaped;
        for (const auto& r : line.runs) {
            // begin and end index the text in memory order even though the runs come in screen
            // order. For "العدد 123 هنا" the first run returned is the last word with its leading
            // space, so its begin is the largest of the three.
            runs.emplace_back(c.text.substr(r.begin, r.end - r.begin), r.rtl);
            shaped.push_back(r.shaped);
        }
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(shaped, c.shaped);
    }
}

// Owns one FreeType library and one face for the length of a test. face() lends the pointer and is
// null when the font could not be opened, which is why each test asserts on it before shaping.
class FontFile {
public:
    explicit FontFile(const std::string& path) {
        FT_Init_FreeType(&_lib);
        if (FT_New_Face(_lib, testing::debianFontPath(path).c_str(), 0, &_face) != 0) _face = nullptr;
    }
    ~FontFile() {
        // The face goes first: closing the library also destroys the faces still open in it, so
        // the other order would release a dead face.
        if (_face) FT_Done_Face(_face);
        FT_Done_FreeType(_lib);
    }
    FT_Face face() const { return _face; }

private:
    FT_Library _lib = nullptr;
    FT_Face _face = nullptr;
};

// Shapes text that is expected to form a single run. The run count is checked without stopping the
// test, so at(0) is what turns an empty line into an exception instead of a bad read.
ShapedRun shapeLine(FT_Face face, const std::string& s) {
    const LineRuns line = itemiseLine(s.data(), s.data() + s.size());
    EXPECT_EQ(line.runs.size(), 1u);
    HbFont font(face);
    return font.shape(s.data(), s.size(), line.runs.at(0), 26);
}

TEST(TextLayout, DevanagariConjunctsAndTheVowelSignBeforeItsConsonant) {
    FontFile lohit("/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf");
    ASSERT_TRUE(lohit.face()) << "fonts-lohit-deva is not installed";
    // क्ष and त्र are conjuncts: eight characters, fewer glyphs.
    const ShapedRun kshatriya = shapeLine(lohit.face(), "क्षत्रिय");
    EXPECT_LT(kshatriya.glyphs.size(), 8u);
    // In हि the vowel sign ि is drawn to the left of ह.
    const ShapedRun hindi = shapeLine(lohit.face(), "हिन्दी");
    // These are the glyphs the font's character map gives for the bare letters. The search below
    // works only while shaping leaves both unsubstituted.
    const unsigned ha = FT_Get_Char_Index(lohit.face(), 0x0939), i = FT_Get_Char_Index(lohit.face(), 0x093F);
    // -1 means not found, and the two ASSERT_GE lines reject it. Otherwise a missing vowel sign at
    // -1 would count as standing left of the consonant.
    float haX = -1, iX = -1;
    for (const auto& g : hindi.glyphs) {
        if (g.index == ha && haX < 0) haX = g.x;
        if (g.index == i && iX < 0) iX = g.x;
    }
    ASSERT_GE(haX, 0);
    ASSERT_GE(iX, 0);
    EXPECT_LT(iX, haX);
    EXPECT_GT(hindi.advance, 0);
}

TEST(TextLayout, ArabicJoinsAndRunsFromTheRight) {
    FontFile dejavu("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_TRUE(dejavu.face()) << "fonts-dejavu-core is not installed";
    const std::string s = "مرحبا";
    const ShapedRun run = shapeLine(dejavu.face(), s);
    // One glyph for each letter is what allows glyph 4 - k to be paired with letter k below; a
    // ligature would shift the pairs.
    ASSERT_EQ(run.glyphs.size(), 5u);
    // Joined letters take their contextual forms, not the cmap's isolated ones.
    const char32_t letters[] = {0x0645, 0x0631, 0x062D, 0x0628, 0x0627};
    int contextual = 0;
    // The letters are in reading order and the glyphs in screen order, so the index is mirrored: k
    // = 0, meem, is compared with glyph 4. Each glyph that differs from the character map's adds
    // one.
    for (std::size_t k = 0; k < 5; ++k)
        contextual += run.glyphs[4 - k].index != FT_Get_Char_Index(dejavu.face(), letters[k]);
    EXPECT_GE(contextual, 3);
    // Left to right on screen: the last letter (alef) first, the first (meem) last.
    EXPECT_EQ(run.glyphs.front().cluster, s.size() - 2);
    // Clusters are byte offsets into s. Five letters of two bytes each make ten bytes, so alef
    // starts at 8 and meem at 0.
    EXPECT_EQ(run.glyphs.back().cluster, 0u);
    EXPECT_LT(run.glyphs.front().x, run.glyphs.back().x);
}

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

const std::string kAlef = "\u05D0", kQamats = "\u05B8", kAcute = "\u0301", kZwj = "\u200D";

// An empty kept stands for two expectations: the function returns false, and it leaves its output
// alone.
struct CapCase {
    const char* name;
    std::string text;
    std::string kept;  // empty: kept as it is
};

TEST(TextLayout, ClustersKeepTheirBaseAndAtMostThirtyTwoMarks) {
    // The table is written for a limit of 32. For example, 20 pairs of joiner and point are 40
    // marks, of which 16 pairs stay. The count starts again at each base, spaces included, so 50
    // spaces with 20 accents each lose nothing.
    ASSERT_EQ(kMaxClusterMarks, 32u);
    const CapCase cases[] = {
        {"plain text", "Hello, world", ""},
        {"Hebrew with its points", "\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD", ""},
        {"32 marks stay", kAlef + repeat(kQamats, 32), ""},
        {"one Hebrew letter and 100,000 marks", kAlef + repeat(kQamats, 100000), kAlef + repeat(kQamats, 32)},
        {"a Latin letter and 40 accents", "e" + repeat(kAcute, 40) + "x", "e" + repeat(kAcute, 32) + "x"},
        {"each cluster on its own", repeat("a" + repeat(kAcute, 33), 3), repeat("a" + repeat(kAcute, 32), 3)},
        {"marks after spaces count anew", repeat(" " + repeat(kAcute, 20), 50), ""},
        {"joiners count as marks", kAlef + repeat(kZwj + kQamats, 20), kAlef + repeat(kZwj + kQamats, 16)},
        {"an emoji family", "\U0001F468\u200D\U0001F469\u200D\U0001F467", ""},
        {"marks with no base", repeat(kAcute, 40), repeat(kAcute, 32)},
        {"broken bytes are no marks", repeat("\xCC", 40), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker that no case produces, so a write to the output is noticed even when nothing
        // was cut.
        std::string out = "untouched";
        const bool cut = capClusterMarks(c.text.data(), c.text.data() + c.text.size(), out);
        EXPECT_EQ(cut, !c.kept.empty());
        EXPECT_EQ(out, c.kept.empty() ? "untouched" : c.kept);
    }
}

struct DirectionCase {
    const char* name;
    std::string text;
    bool rtl;
};

TEST(TextLayout, AParagraphsDirectionIsItsFirstStrongCharacters) {
    // False covers both a left-to-right first letter and no strong letter at all. In the isolate
    // case the H of "Hi" would decide for left to right if it were not skipped; the Hebrew letter
    // after the closing mark decides instead. An isolate that never closes hides everything up to
    // the end, which leaves the default.
    const DirectionCase cases[] = {
        {"English", "Hello", false},
        {"Hebrew", "\u05E9\u05DC\u05D5\u05DD", true},
        {"Arabic after digits and spaces", "  123 \u0645\u0631\u062D\u0628\u0627", true},
        {"English before Hebrew", "Hi \u05E9\u05DC\u05D5\u05DD", false},
        {"an isolate is skipped", "\u2067Hi\u2069 \u05E9", true},
        {"only up to the line feed", "123\n\u05E9", false},
        {"no strong character", "123 !?", false},
        {"an unclosed isolate hides the rest", "\u2066\u05E9", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firstStrongRightToLeft(c.text.data(), c.text.data() + c.text.size()), c.rtl) << c.name;
}

TEST(TextLayout, HostileClustersShapeWithoutTheShaperAborting) {
    FontFile dejavu("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_TRUE(dejavu.face()) << "fonts-dejavu-core is not installed";
    HbFont font(dejavu.face());
    // Uncapped, the marks would all attach to the one letter: the run is
    // shaped in parts, none long enough for an attachment offset to overflow.
    const std::string hostile = kAlef + repeat(kQamats, 100000);
    const LineRuns line = itemiseLine(hostile.data(), hostile.data() + hostile.size());
    ASSERT_EQ(line.runs.size(), 1u);
    const ShapedRun all = font.shape(hostile.data(), hostile.size(), line.runs[0], 26);
    // The letter and its 100,000 marks, one glyph each: none may be lost or doubled where two
    // parts meet.
    EXPECT_EQ(all.glyphs.size(), 100001u);
    // Capped, as the engine draws it: the letter and its first 32 marks.
    std::string capped;
    ASSERT_TRUE(capClusterMarks(hostile.data(), hostile.data() + hostile.size(), capped));
    // The capped text needs runs of its own. It is 66 bytes long, 2 for the letter and 64 for the
    // marks, while the run made above covers 200,002.
    const LineRuns cappedLine = itemiseLine(capped.data(), capped.data() + capped.size());
    const ShapedRun drawn = font.shape(capped.data(), capped.size(), cappedLine.runs.at(0), 26);
    EXPECT_EQ(drawn.glyphs.size(), 33u);
}

TEST(TextLayout, ALongRunIsShapedInPartsThatJoinUp) {
    FontFile dejavu("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_TRUE(dejavu.face()) << "fonts-dejavu-core is not installed";
    HbFont font(dejavu.face());
    // Arabic words of 3,000 characters in all: the same glyphs and advance as
    // the words shaped one by one (Arabic letters take their joined forms
    // across a cut too), right to left.
    const std::string word = "\u0645\u0631\u062D\u0628\u0627 ";
    // Each word ends in a space, so no letter joins across a word boundary and shaping one word
    // alone is a fair model for all 500.
    const std::string text = repeat(word, 500);
    const LineRuns line = itemiseLine(text.data(), text.data() + text.size());
    ASSERT_EQ(line.runs.size(), 1u);
    const ShapedRun run = font.shape(text.data(), text.size(), line.runs[0], 26);
    const LineRuns one = itemiseLine(word.data(), word.data() + word.size());
    const ShapedRun single = font.shape(word.data(), word.size(), one.runs.at(0), 26);
    ASSERT_EQ(run.glyphs.size(), single.glyphs.size() * 500);
    // Half a unit over 500 words allows a drift of 0.001 per word, too little to hide a wrong form
    // or a gap at a cut.
    EXPECT_NEAR(run.advance, single.advance * 500, 0.5);
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        // The text repeats, so its glyphs do too: glyph i must equal the single word's glyph at i
        // modulo that word's glyph count.
        EXPECT_EQ(run.glyphs[i].index, single.glyphs[i % single.glyphs.size()].index) << i;
        if (i > 0) {
            // From left to right on screen the offsets into the text may only fall or stay equal.
            // Parts put together in the wrong order, or offsets counted from the start of a part,
            // would make them rise.
            EXPECT_LE(run.glyphs[i].cluster, run.glyphs[i - 1].cluster) << i;
        }
    }
}

}  // namespace
}  // namespace quelvar::engine
