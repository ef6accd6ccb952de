// The font chain's choice of font for a character, on a table of code points:
// against a system described by a table (Windows' families), and against
// Debian's fonts read with FreeType.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "debian_fonts.h"
#include "font_chain.h"
#include "font_faces.h"

using namespace quelvar::engine;

namespace {

using Ranges = std::vector<std::pair<char32_t, char32_t>>;

// A system described by a table: each family's coverage, what the system's
// own fallback names. Coverage beyond U+FFFF is not reported (as GDI's), but
// the fonts' own character maps (hasGlyph) know it.
class TableSystem : public FontSystem {
public:
    // Installation order, which decides between families when no preference applies.
    std::vector<std::string> order;
    std::map<std::string, Ranges> glyphs;
    std::map<char32_t, std::string> systemFallback;
    // Counts hasGlyph calls only, so a test can tell a kept answer from a new search.
    int glyphQueries = 0;

    void add(const std::string& family, Ranges ranges) {
        order.push_back(family);
        glyphs[family] = std::move(ranges);
    }
    const std::vector<std::string>& families() override { return order; }
    std::string fallbackFamily(char32_t cp) override {
        auto it = systemFallback.find(cp);
        // An empty name means the system has no suggestion.
        return it == systemFallback.end() ? "" : it->second;
    }
    // For U+1F600 this says no even for a family whose table has it, while hasGlyph says yes, so
    // the chain can find emoji only by asking the character map.
    bool covers(const std::string& family, char32_t cp) override { return cp <= 0xFFFF && hasRange(family, cp); }
    bool hasGlyph(const std::string& family, char32_t cp) override {
        ++glyphQueries;
        return hasRange(family, cp);
    }

private:
    bool hasRange(const std::string& family, char32_t cp) {
        auto it = glyphs.find(family);
        if (it == glyphs.end()) return false;
        for (const auto& [lo, hi] : it->second)
            if (cp >= lo && cp <= hi) return true;
        return false;
    }
};

const Ranges kLatinGreekCyrillic = {{0x20, 0x24F}, {0x370, 0x3FF}, {0x400, 0x52F}};
// The CJK and Hangul tables include basic Latin, as such fonts do, so Latin text shows whether the
// screen's own family is asked first.
const Ranges kCjk = {{0x20, 0x7E}, {0x3000, 0x30FF}, {0x4E00, 0x9FFF}, {0xFF00, 0xFFEF}};
const Ranges kHangul = {{0x20, 0x7E}, {0x1100, 0x11FF}, {0xAC00, 0xD7A3}};
const Ranges kEmoji = {{0x2600, 0x27BF}, {0x1F300, 0x1FAFF}};

TEST(FontChain, ChoosesTheFontForEachScriptOnAWindowsLikeSystem) {
    TableSystem sys;
    sys.add("Segoe UI", kLatinGreekCyrillic);
    sys.add("Arial", kLatinGreekCyrillic);
    sys.add("SimSun", kCjk);  // comes first in the system's order, but is not preferred
    sys.add("Microsoft YaHei UI", kCjk);
    sys.add("Malgun Gothic", kHangul);
    sys.add("Noto Color Emoji", kEmoji);
    sys.add("Segoe UI Emoji", kEmoji);
    sys.add("Ebrima", {{0x2D30, 0x2D7F}});  // Tifinagh: found by coverage alone
    sys.add("Everything", {{0x0, 0xFFFF}});  // claims every character, last in order
    // The second argument names the screen's families, which come before the others: "A" is in
    // Arial and SimSun too, yet Segoe UI has to be chosen.
    FontChain chain(sys, {"Segoe UI"});

    // "Everything" covers U+FFFD and U+0007 as well, so their empty answers come from the chain
    // refusing them, not from a lack of fonts. For U+10FFFD no table has a range, so nothing is
    // found.
    const struct {
        char32_t cp;
        const char* family;
        const char* what;
    } cases[] = {
        {U'A', "Segoe UI", "Latin"},
        {U'ß', "Segoe UI", "Latin with an accent"},
        {U'Ж', "Segoe UI", "Cyrillic"},
        {U'Ω', "Segoe UI", "Greek"},
        {U'中', "Microsoft YaHei UI", "CJK: the preferred family before SimSun"},
        {U'か', "Microsoft YaHei UI", "Hiragana"},
        {U'한', "Malgun Gothic", "Hangul"},
        {U'ⴰ', "Ebrima", "a script only one installed family covers"},
        {0x1F600, "Segoe UI Emoji", "emoji: Segoe UI Emoji before Noto Color Emoji"},
        {0x2764, "Segoe UI Emoji", "a symbol with an emoji form"},
        {0x10FFFD, "", "a code point no font has"},
        {0x0904, "Everything", "Devanagari: only the family that claims everything"},
        {0xFFFD, "", "the replacement character: drawn by the screen's own fallback"},
        {0x0007, "", "a control character"},
    };
    for (const auto& c : cases) EXPECT_EQ(chain.familyFor(c.cp), c.family) << c.what;
}

TEST(FontChain, TheShapedScriptsComeFromWindowsOwnFontsWithoutASystemFallback) {
    // GDI alone (no DirectWrite answer), as the shaper asks: no screen
    // families, Arial first in the system's order and covering Arabic too.
    TableSystem sys;
    sys.add("Arial", {{0x20, 0x24F}, {0x0590, 0x06FF}});
    sys.add("Segoe UI", {{0x20, 0x24F}, {0x0590, 0x06FF}});
    sys.add("Nirmala UI", {{0x20, 0x7E}, {0x0900, 0x0DFF}});
    sys.add("Leelawadee UI", {{0x20, 0x7E}, {0x0E00, 0x0EFF}});
    // With no screen families and no system suggestion, installation order alone would give Arial
    // for U+0645 and U+05E9; expecting Segoe UI shows that a preference for the script beats the
    // order.
    FontChain chain(sys);
    const struct {
        char32_t cp;
        const char* family;
    } cases[] = {{0x0645, "Segoe UI"}, {0x05E9, "Segoe UI"}, {0x0939, "Nirmala UI"}, {0x0995, "Nirmala UI"},
                 {0x0E20, "Leelawadee UI"}};
    for (const auto& c : cases) EXPECT_EQ(chain.familyFor(c.cp), c.family) << std::hex << unsigned(c.cp);
}

TEST(FontChain, FollowsTheSystemFallbackAndFallsBackWhenItsAnswerIsWrong) {
    TableSystem sys;
    sys.add("Segoe UI", kLatinGreekCyrillic);
    // YaHei is installed before Yu Gothic and has the same coverage, so choosing Yu Gothic for the
    // Hiragana letter can only come from the system's suggestion.
    sys.add("Microsoft YaHei UI", kCjk);
    sys.add("Yu Gothic UI", kCjk);
    sys.add("Noto Color Emoji", kEmoji);
    sys.systemFallback[U'か'] = "Yu Gothic UI";       // named and has it: taken
    sys.systemFallback[U'中'] = "Malgun Gothic";      // named but not installed: ignored
    sys.systemFallback[U'語'] = "Segoe UI";           // named but lacks it: ignored
    FontChain chain(sys, {"Segoe UI"});
    EXPECT_EQ(chain.familyFor(U'か'), "Yu Gothic UI");
    EXPECT_EQ(chain.familyFor(U'中'), "Microsoft YaHei UI");
    EXPECT_EQ(chain.familyFor(U'語'), "Microsoft YaHei UI");
    EXPECT_EQ(chain.familyFor(0x1F680), "Noto Color Emoji") << "without Segoe UI Emoji";

    // Answers are kept: asking again does not go back to the fonts.
    const int before = sys.glyphQueries;
    EXPECT_EQ(chain.familyFor(U'か'), "Yu Gothic UI");
    EXPECT_EQ(chain.familyFor(0x10FFFD), "");
    // The first question about U+10FFFD may search the fonts, so the count is taken after it. The
    // second must leave it unchanged: a miss has to be kept like a hit, or each repeat would
    // search the families again.
    const int afterMiss = sys.glyphQueries;
    EXPECT_EQ(chain.familyFor(0x10FFFD), "");
    EXPECT_EQ(sys.glyphQueries, afterMiss);
    EXPECT_GE(afterMiss, before);
}

TEST(FontChain, EmojiRanges) {
    EXPECT_TRUE(isEmoji(0x1F600));
    EXPECT_TRUE(isEmoji(0x1F1E9));  // regional indicator
    EXPECT_TRUE(isEmoji(0x2600));
    EXPECT_FALSE(isEmoji(U'A'));
    EXPECT_FALSE(isEmoji(U'中'));
    EXPECT_FALSE(isEmoji(0x10FFFD));
}

// --- Debian's fonts, read with FreeType ---------------------------------

FontSource readFile(const std::string& path, int faceIndex) {
    auto data = quelvar::testing::readDebianFont(path);
    // An unreadable file becomes an empty source, the same value the lookup gives for an unknown
    // family.
    if (data.empty()) return {};
    return {std::make_shared<MemoryFontFile>(std::move(data)), faceIndex};
}

// Debian's fonts as installed families: no coverage data, so each font's own
// character map decides (as for code points beyond GDI's coverage).
class DebianFonts : public FontSystem {
public:
    // Passes -1 as the face index, because the path alone does not say which face belongs to the
    // family: the two WenQuanYi families share one collection file. The callback holds this, so
    // the object must stay where it was built.
    DebianFonts() : faces([this](const std::string& family) {
                        auto it = files.find(family);
                        return it == files.end() ? FontSource{} : readFile(it->second, -1);
                    }) {}
    const std::map<std::string, std::string> files = {
        {"Inter", "/usr/share/fonts/opentype/inter/Inter-Regular.otf"},
        {"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
        {"NanumGothic", "/usr/share/fonts/truetype/nanum/NanumGothic.ttf"},
        {"WenQuanYi Micro Hei", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"},
        {"WenQuanYi Micro Hei Mono", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"},
        {"Noto Color Emoji", "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"},
    };
    // The Mono family is left out: it can be looked up by name in the face tests but is not
    // offered to the chain.
    std::vector<std::string> order = {"Inter", "DejaVu Sans", "WenQuanYi Micro Hei", "NanumGothic",
                                      "Noto Color Emoji"};
    FontFaces faces;

    // The tests that need these fonts are skipped unless each file can be opened, so a machine
    // without the packages does not report failures.
    bool allInstalled() const {
        for (const auto& [family, path] : files)
            if (!std::ifstream(quelvar::testing::debianFontPath(path))) return false;
        return true;
    }
    const std::vector<std::string>& families() override { return order; }
    std::string fallbackFamily(char32_t) override { return {}; }  // as under Wine: no answer
    bool covers(const std::string&, char32_t) override { return true; }
    bool hasGlyph(const std::string& family, char32_t cp) override { return faces.hasGlyph(family, cp); }
};

TEST(FontChain, ChoosesAmongDebiansFontsByTheirCharacterMaps) {
    DebianFonts sys;
    if (!sys.allInstalled()) GTEST_SKIP() << "fonts-inter, fonts-wqy-microhei, fonts-nanum, fonts-noto-color-emoji";
    FontChain chain(sys, {"Inter"});
    const struct {
        char32_t cp;
        const char* family;
        const char* what;
    } cases[] = {
        {U'A', "Inter", "Latin"},
        {U'Ü', "Inter", "German"},
        {U'Ж', "Inter", "Cyrillic"},
        {U'Ω', "Inter", "Greek"},
        {U'ա', "DejaVu Sans", "Armenian: the first family in the system's order that has it"},
        {U'中', "WenQuanYi Micro Hei", "CJK"},
        {U'か', "WenQuanYi Micro Hei", "Hiragana"},
        {U'한', "WenQuanYi Micro Hei", "Hangul: WenQuanYi has it too, and comes first"},
        {0x1F600, "Noto Color Emoji", "emoji, by name"},
        {0x10FFFD, "", "a code point no font has"},
        {0xFFFD, "", "the replacement character: drawn by the screen's own fallback"},
    };
    for (const auto& c : cases) EXPECT_EQ(chain.familyFor(c.cp), c.family) << c.what;

    // The system's order decides between families that both have a character.
    sys.order = {"Inter", "NanumGothic", "WenQuanYi Micro Hei"};
    // A new chain is needed because the first one keeps its answers, which were found under the
    // old order.
    FontChain nanumFirst(sys, {"Inter"});
    EXPECT_EQ(nanumFirst.familyFor(U'한'), "NanumGothic");
    EXPECT_EQ(nanumFirst.familyFor(U'中'), "NanumGothic") << "NanumGothic has Hanja";
}

TEST(FontFaces, FindsTheFaceOfAFamilyInACollection) {
    DebianFonts sys;
    if (!sys.allInstalled()) GTEST_SKIP() << "Debian fonts missing";
    FT_Face regular = sys.faces.face("WenQuanYi Micro Hei");
    FT_Face mono = sys.faces.face("WenQuanYi Micro Hei Mono");
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(mono, nullptr);
    // Both names lead to the same file, and face_index tells which font in it was opened. Getting
    // 0 and 1 shows that the face was matched by family name and not simply taken from the front.
    EXPECT_EQ(regular->face_index, 0);
    EXPECT_EQ(mono->face_index, 1);
    // An unknown family gives a null face, and hasGlyph turns that into false, so callers can ask
    // about a family without checking first that it exists.
    EXPECT_EQ(sys.faces.face("No Such Family"), nullptr);
    EXPECT_FALSE(sys.faces.hasGlyph("No Such Family", U'A'));
}

TEST(FontFaces, ColourEmojiLoadAsColourBitmaps) {
    DebianFonts sys;
    if (!sys.allInstalled()) GTEST_SKIP() << "Debian fonts missing";
    FT_Face emoji = sys.faces.face("Noto Color Emoji");
    ASSERT_NE(emoji, nullptr);
    ASSERT_GT(emoji->num_fixed_sizes, 0) << "a font of fixed-size bitmaps";
    // A bitmap-only font cannot be scaled to a requested size; one of its fixed sizes has to be
    // selected before a glyph is loaded, here the first.
    ASSERT_EQ(FT_Select_Size(emoji, 0), 0);
    ASSERT_EQ(FT_Load_Char(emoji, 0x1F600, FT_LOAD_COLOR), 0) << "FreeType reads the PNG glyph";
    // BGRA means four bytes per pixel with colour and alpha; a plain grey bitmap here would mean
    // the colour glyph was not used.
    EXPECT_EQ(emoji->glyph->bitmap.pixel_mode, FT_PIXEL_MODE_BGRA);
    // A width above 64 pixels shows that a real image was decoded, not an empty or placeholder
    // glyph.
    EXPECT_GT(emoji->glyph->bitmap.width, 64u);
}

}  // namespace
