// Wrapped lines measured with the widths they are drawn with: every script's
// runs shaped by HarfBuzz on Debian's fonts (the ones the Windows tests draw
// with under Wine), broken into lines as the screens break them.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/line_breaks.h"
#include "line_wrap.h"
#include "text_layout.h"
#include "unit/debian_fonts.h"

namespace quelvar::engine {
namespace {

constexpr float kSizePx = 15;

// The faces of the test's text, picked by a run's first character, and the
// widths of a line laid out as the engine lays it out (runs in visual order,
// each shaped).
class ShapingWidths {
public:
    ShapingWidths() { FT_Init_FreeType(&_lib); }
    ~ShapingWidths() {
        // The HbFont objects were made over the FreeType faces, so they go first, then the faces,
        // and the library last. Left to the member destructors, they would outlive the faces they
        // use.
        _fonts.clear();
        for (auto& [path, face] : _faces)
            if (face) FT_Done_Face(face);
        FT_Done_FreeType(_lib);
    }

    // Every face the table's texts need, or the one missing.
    std::string missingFont() {
        // Loads each face that fontFor can choose. Tests call this first and skip on a missing
        // path, because shapeLine uses the font pointer without checking it for null.
        for (const char* path : {kDejaVu, kLohit, kGaruda, kWenQuanYi, kEmoji})
            if (!font(path)) return path;
        return {};
    }

    // Both functions keep a pointer to this object, which must therefore outlive the LineMeasure
    // it returns.
    LineMeasure measure() {
        LineMeasure m;
        m.advances = [this](const char* b, const char* e, std::vector<float>& out) {
            for (const Shaped& s : shapeLine(b, e))
                for (const ShapedGlyph& g : s.run.glyphs)
                    if (g.cluster < out.size()) out[g.cluster] += g.advance;
        };
        m.width = [this](const char* b, const char* e) { return width(b, e); };
        return m;
    }

    // The lines are broken with this measure and later checked with it too, each time shaping the
    // given range from its own start.
    float width(const char* b, const char* e) {
        float w = 0;
        for (const Shaped& s : shapeLine(b, e)) w += s.run.advance;
        return w;
    }

private:
    static constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr const char* kLohit = "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf";
    static constexpr const char* kGaruda = "/usr/share/fonts/truetype/tlwg/Garuda.ttf";
    static constexpr const char* kWenQuanYi = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    static constexpr const char* kEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

    struct Shaped {
        ShapedRun run;
    };

    // Opens a face once per path and keeps the outcome, failures included: a null slot means the
    // path was tried and is not tried again. The pointer returned belongs to _fonts.
    HbFont* font(const char* path) {
        auto found = _fonts.find(path);
        if (found != _fonts.end()) return found->second.get();
        FT_Face face = nullptr;
        if (FT_New_Face(_lib, testing::debianFontPath(path).c_str(), 0, &face) != 0) face = nullptr;
        _faces[path] = face;
        auto& slot = _fonts[path];
        if (face) slot = std::make_unique<HbFont>(face);
        return slot.get();
    }

    // The first range that matches wins, and one face serves the whole run. The fullwidth comma
    // U+FF0C goes to the Chinese font through the last range, while Hebrew, Arabic and Latin fall
    // through to DejaVu.
    HbFont* fontFor(char32_t cp) {
        if (cp >= 0x0900 && cp <= 0x097F) return font(kLohit);
        if (cp >= 0x0E00 && cp <= 0x0E7F) return font(kGaruda);
        if (cp >= 0x1F000) return font(kEmoji);
        if ((cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFFEF))
            return font(kWenQuanYi);
        return font(kDejaVu);
    }

    std::vector<Shaped> shapeLine(const char* b, const char* e) {
        std::vector<Shaped> out;
        for (const TextRun& run : itemiseLine(b, e).runs)
            out.push_back({fontFor(run.first)->shape(b, std::size_t(e - b), run, kSizePx)});
        return out;
    }

    FT_Library _lib = nullptr;
    std::map<std::string, FT_Face> _faces;
    std::map<std::string, std::unique_ptr<HbFont>> _fonts;
};

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

std::string withoutSpaces(std::string s) {
    // Removes only the ASCII space. That byte never occurs inside a longer UTF-8 sequence, so the
    // other characters stay whole.
    std::erase(s, ' ');
    return s;
}

struct WrapCase {
    const char* name;
    std::string text;
    bool spaced;  // words apart by spaces: a line ends where the next word would not fit
};

TEST(LineWrap, EveryLineFitsItsWidthAsShapedInEveryScript) {
    ShapingWidths widths;
    const std::string missing = widths.missingFont();
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
    const LineMeasure measure = widths.measure();
    const WrapCase cases[] = {
        {"a long Hebrew dictation",
         repeat("שלום לכולם, היום אנחנו מדברים על הפגישה של מחר בבוקר במשרד החדש ", 8), true},
        {"Hebrew with its points", repeat("בְּרֵאשִׁית בָּרָא אֱלֹהִים אֵת הַשָּׁמַיִם וְאֵת הָאָרֶץ ", 6), true},
        {"a long Arabic dictation", repeat("مرحبا بكم جميعا، نتحدث اليوم عن الاجتماع في المكتب الجديد غدا ", 8), true},
        {"Devanagari", repeat("नमस्ते दुनिया, आज हम कल सुबह की बैठक के बारे में बात कर रहे हैं ", 6), true},
        {"Thai, no spaces between words", repeat("ภาษาไทยเป็นภาษาที่ไม่มีการเว้นวรรคระหว่างคำ", 6), false},
        {"Chinese and Japanese", repeat("你好，世界。今天我们讨论明天早上的会议。こんにちは、世界。", 6), false},
        {"emoji among Latin words", repeat("Great news 😀 🎉 👍 the team 👨‍👩‍👧 won ", 8), true},
        {"Hebrew and Latin mixed", repeat("הפגישה עם Quelvar team ב-10:30 במשרד של David ", 8), true},
        {"Arabic and Latin mixed", repeat("Meeting at 3 pm في المكتب مع الفريق ", 8), true},
        {"one Hebrew word longer than any line", repeat("אבגדהוזחטיכלמנסעפצקרשת", 12), false},
    };
    for (const auto& c : cases) {
        // Each text is broken at three widths, so the breaks fall in different places in the same
        // script.
        for (const float wrap : {90.0f, 217.0f, 480.0f}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(int(wrap)) + " px");
            const std::vector<ui::TextLine> lines = ui::breakLines(c.text, [&](const char* b, const char* e) {
                return wrapPosition(b, e, wrap, measure);
            });
            // A text that stayed on one line would test no break at all.
            ASSERT_GT(lines.size(), 1u);
            std::string joined;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const ui::TextLine& l = lines[i];
                const char* b = c.text.data() + l.begin;
                const char* e = c.text.data() + l.end;
                // An empty line would mean that breaking made no progress; these texts hold no
                // line feeds that could produce one.
                ASSERT_LT(l.begin, l.end) << "line " << i;
                // The finished line is shaped again by itself, since letters at a new line end may
                // take other forms and widths than they had inside the longer text.
                EXPECT_LE(widths.width(b, e), wrap) << "line " << i << ": " << std::string(b, e);
                joined.append(b, e);
                // The next word did not fit on this line.
                if (c.spaced && i + 1 < lines.size()) {
                    const std::string next = c.text.substr(lines[i + 1].begin, lines[i + 1].end - lines[i + 1].begin);
                    // Puts the first word of the next line back behind a space. If that still
                    // fitted, the line was broken too early. When the next line is a single word,
                    // find returns npos and substr takes all of it.
                    const std::string longer = std::string(b, e) + " " + next.substr(0, next.find(' '));
                    EXPECT_GT(widths.width(longer.data(), longer.data() + longer.size()), wrap) << "line " << i;
                }
            }
            // Spaces at a break belong to no line, so both sides are compared without them. Text
            // lost, repeated or out of order still shows.
            EXPECT_EQ(withoutSpaces(joined), withoutSpaces(c.text)) << "the lines hold all the text, in order";
        }
    }
}

TEST(LineWrap, ShortTextIsOneLineAndTooNarrowAWidthTakesACharacterALine) {
    ShapingWidths widths;
    const std::string missing = widths.missingFont();
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
    const LineMeasure measure = widths.measure();
    const std::string shortText = "שלום עולם";
    const char* end = shortText.data() + shortText.size();
    // Returning the end means that the whole text fits on one line.
    EXPECT_EQ(wrapPosition(shortText.data(), end, 400, measure), end);
    // Narrower than its first letter: nothing fits (the caller takes one character).
    EXPECT_EQ(wrapPosition(shortText.data(), end, 1, measure), shortText.data());
    // A letter and its points stay together.
    const std::string pointed = "בְּרֵאשִׁית";
    const char* at = wrapPosition(pointed.data(), pointed.data() + pointed.size(), 14, measure);
    // Some of the word must fit in 14 px, or the check below would only look at its first letter.
    ASSERT_GT(at, pointed.data());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(at);
    // The character after the break must not be one that joins the letter before it, or a point
    // would start the next line without its letter.
    EXPECT_FALSE(joinsPreviousCharacter(decodeUtf8(p, reinterpret_cast<const unsigned char*>(pointed.data() + pointed.size()))));
}

}  // namespace
}  // namespace quelvar::engine
