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
        EXPECT_EQ(needsComplexLayout(s.data(), s.data() + s.size()), c.complex) << c.name;
    }
}

struct RunsCase {
    const char* name;
    std::string text;
    bool rtl;                                          // the paragraph's direction
    std::vector<std::pair<std::string, bool>> runs;    // left to right on screen: text, drawn right to left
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
            runs.emplace_back(c.text.substr(r.begin, r.end - r.begin), r.rtl);
            shaped.push_back(r.shaped);
        }
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(shaped, c.shaped);
    }
}

class FontFile {
public:
    explicit FontFile(const std::string& path) {
        FT_Init_FreeType(&_lib);
        if (FT_New_Face(_lib, testing::debianFontPath(path).c_str(), 0, &_face) != 0) _face = nullptr;
    }
    ~FontFile() {
        if (_face) FT_Done_Face(_face);
        FT_Done_FreeType(_lib);
    }
    FT_Face face() const { return _face; }

private:
    FT_Library _lib = nullptr;
    FT_Face _face = nullptr;
};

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
    const unsigned ha = FT_Get_Char_Index(lohit.face(), 0x0939), i = FT_Get_Char_Index(lohit.face(), 0x093F);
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
    ASSERT_EQ(run.glyphs.size(), 5u);
    // Joined letters take their contextual forms, not the cmap's isolated ones.
    const char32_t letters[] = {0x0645, 0x0631, 0x062D, 0x0628, 0x0627};
    int contextual = 0;
    for (std::size_t k = 0; k < 5; ++k)
        contextual += run.glyphs[4 - k].index != FT_Get_Char_Index(dejavu.face(), letters[k]);
    EXPECT_GE(contextual, 3);
    // Left to right on screen: the last letter (alef) first, the first (meem) last.
    EXPECT_EQ(run.glyphs.front().cluster, s.size() - 2);
    EXPECT_EQ(run.glyphs.back().cluster, 0u);
    EXPECT_LT(run.glyphs.front().x, run.glyphs.back().x);
}

}  // namespace
}  // namespace quelvar::engine
