#include "text_layout.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <fribidi.h>
}
#include <hb-ft.h>
#include <hb.h>

namespace quelvar::engine {

char32_t decodeUtf8(const unsigned char*& p, const unsigned char* end) {
    const unsigned c = *p++;
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    char32_t cp = c & (0x3F >> extra);
    for (; extra > 0; --extra) {
        if (p >= end || (*p & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    return cp;
}

namespace {

bool realScript(hb_script_t s) {
    return s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN;
}

}  // namespace

bool needsComplexLayout(char32_t cp) {
    if (cp < 0x0590) return false;
    static const char32_t kRanges[][2] = {
        {0x0590, 0x08FF},    // Hebrew, Arabic, Syriac, Thaana, NKo, Samaritan, Mandaic, Arabic extensions
        {0x0900, 0x0DFF},    // Devanagari .. Sinhala
        {0x0E00, 0x0FFF},    // Thai, Lao, Tibetan
        {0x1000, 0x109F},    // Myanmar
        {0x1780, 0x18AF},    // Khmer, Mongolian
        {0x1900, 0x1AAF},    // Limbu, Tai Le, New Tai Lue, Khmer symbols, Buginese, Tai Tham
        {0x1B00, 0x1C4F},    // Balinese, Sundanese, Batak, Lepcha
        {0x200E, 0x200F},    // left-to-right and right-to-left marks
        {0x202A, 0x202E},    // embeddings and overrides
        {0x2066, 0x2069},    // isolates
        {0xA800, 0xA82F},    // Syloti Nagri
        {0xA840, 0xA8FF},    // Phags-pa, Saurashtra, Devanagari extended
        {0xA980, 0xAAFF},    // Javanese, Myanmar extended, Cham, Tai Viet
        {0xABC0, 0xABFF},    // Meetei Mayek
        {0xFB1D, 0xFDFF},    // Hebrew and Arabic presentation forms
        {0xFE70, 0xFEFF},    // Arabic presentation forms B
        {0x10800, 0x10FFF},  // historic right-to-left scripts
        {0x11000, 0x11FFF},  // Brahmi and the other historic Indic scripts
        {0x1E800, 0x1EFFF},  // Mende Kikakui, Adlam, Arabic mathematical
    };
    for (const auto& r : kRanges) {
        if (cp < r[0]) return false;
        if (cp <= r[1]) return true;
    }
    return false;
}

bool needsComplexLayout(const char* begin, const char* end) {
    auto p = reinterpret_cast<const unsigned char*>(begin);
    auto e = reinterpret_cast<const unsigned char*>(end);
    while (p < e) {
        // Eight ASCII bytes at a time: the common case costs a load and a test.
        if (e - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if ((w & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        if (*p < 0x80) {
            ++p;
            continue;
        }
        // Every character below U+0590 has a lead byte below 0xD6.
        if (*p < 0xD6) {
            p += 2;
            continue;
        }
        if (needsComplexLayout(decodeUtf8(p, e))) return true;
    }
    return false;
}

bool joinsPreviousCharacter(char32_t cp) {
    if (cp < 0x0300) return cp == 0x00AD;  // the soft hyphen is a format character
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), cp)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
        return true;
    default:
        return false;
    }
}

bool capClusterMarks(const char* begin, const char* end, std::string& out, std::size_t maxMarks) {
    auto p = reinterpret_cast<const unsigned char*>(begin);
    auto e = reinterpret_cast<const unsigned char*>(end);
    auto kept = p;  // once cutting has begun: the bytes before it are in `out`
    bool cut = false;
    std::size_t marks = 0;
    while (p < e) {
        // ASCII has no marks: eight bytes at a time where the text is plain.
        if (e - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if ((w & 0x8080808080808080ull) == 0) {
                marks = 0;
                p += 8;
                continue;
            }
        }
        if (*p < 0x80) {
            marks = 0;
            ++p;
            continue;
        }
        const auto at = p;
        if (!joinsPreviousCharacter(decodeUtf8(p, e))) {
            marks = 0;
            continue;
        }
        if (++marks <= maxMarks) continue;
        if (!cut) out.assign(begin, reinterpret_cast<const char*>(at));
        else out.append(reinterpret_cast<const char*>(kept), reinterpret_cast<const char*>(at));
        cut = true;
        kept = p;
    }
    if (cut) out.append(reinterpret_cast<const char*>(kept), end);
    return cut;
}

bool firstStrongRightToLeft(const char* begin, const char* end) {
    auto p = reinterpret_cast<const unsigned char*>(begin);
    auto e = reinterpret_cast<const unsigned char*>(end);
    int isolates = 0;
    while (p < e) {
        const char32_t cp = decodeUtf8(p, e);
        if (cp == '\n') break;
        const FriBidiCharType t = fribidi_get_bidi_type(cp);
        if (t == FRIBIDI_TYPE_LRI || t == FRIBIDI_TYPE_RLI || t == FRIBIDI_TYPE_FSI) ++isolates;
        else if (t == FRIBIDI_TYPE_PDI) isolates = std::max(0, isolates - 1);
        else if (isolates == 0 && FRIBIDI_IS_LETTER(t)) return FRIBIDI_IS_RTL(t) != 0;
    }
    return false;
}

LineRuns itemiseLine(const char* begin, const char* end) {
    LineRuns out;
    std::vector<FriBidiChar> chars;
    std::vector<std::size_t> offsets;  // byte offset of each character
    auto p = reinterpret_cast<const unsigned char*>(begin);
    auto e = reinterpret_cast<const unsigned char*>(end);
    while (p < e) {
        offsets.push_back(std::size_t(reinterpret_cast<const char*>(p) - begin));
        chars.push_back(decodeUtf8(p, e));
    }
    const auto n = FriBidiStrIndex(chars.size());
    if (n == 0) return out;
    offsets.push_back(std::size_t(end - begin));

    const std::size_t count = chars.size();
    std::vector<FriBidiCharType> types(count);
    std::vector<FriBidiBracketType> brackets(count);
    std::vector<FriBidiLevel> levels(count);
    fribidi_get_bidi_types(chars.data(), n, types.data());
    fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
    FriBidiParType base = FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()) == 0) {
        levels.assign(count, 0);
        base = FRIBIDI_PAR_LTR;
    } else {
        // Rule L1: trailing white space and separators go back to the paragraph's level.
        // (It returns 0 only when it cannot allocate; the levels then stay as they are.)
        if (fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types.data(), n, 0, base, levels.data(), nullptr, nullptr) == 0)
            out.rtl = FRIBIDI_IS_RTL(base);
    }
    out.rtl = FRIBIDI_IS_RTL(base);

    // Scripts: common and inherited characters take their neighbour's.
    hb_unicode_funcs_t* ufuncs = hb_unicode_funcs_get_default();
    std::vector<hb_script_t> scripts(count);
    hb_script_t last = HB_SCRIPT_COMMON;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const hb_script_t s = hb_unicode_script(ufuncs, chars[i]);
        if (realScript(s)) last = s;
        scripts[i] = realScript(s) ? s : last;
    }
    hb_script_t next = HB_SCRIPT_COMMON;
    for (std::size_t i = scripts.size(); i-- > 0;) {
        if (realScript(scripts[i])) next = scripts[i];
        else scripts[i] = next;
    }

    // Runs in logical order, with their levels.
    std::vector<TextRun> runs;
    std::vector<FriBidiLevel> runLevels;
    for (std::size_t i = 0; i < scripts.size();) {
        // A run ends where the level changes or a character of another real
        // script comes; spaces and punctuation stay with the run they are in.
        hb_script_t script = hb_unicode_script(ufuncs, chars[i]);
        std::size_t j = i + 1;
        while (j < scripts.size() && levels[j] == levels[i]) {
            const hb_script_t own = hb_unicode_script(ufuncs, chars[j]);
            if (realScript(own) && realScript(script) && own != script) break;
            if (!realScript(script)) script = own;
            ++j;
        }
        if (!realScript(script)) script = scripts[i];
        TextRun run;
        run.begin = offsets[i];
        run.end = offsets[j];
        run.rtl = (levels[i] & 1) != 0;
        run.script = std::uint32_t(script);
        for (std::size_t k = i; k < j && !run.first; ++k)
            if (realScript(hb_unicode_script(ufuncs, chars[k]))) run.first = chars[k];
        bool complex = false;
        for (std::size_t k = i; k < j && !complex; ++k) complex = needsComplexLayout(chars[k]);
        run.shaped = run.rtl || complex;
        if (!run.first) run.first = chars[i];
        runs.push_back(run);
        runLevels.push_back(levels[i]);
        i = j;
    }

    // Rule L2: from the highest level down to the lowest odd one, reverse
    // every sequence of runs at that level or higher.
    int highest = 0, lowestOdd = 255;
    for (FriBidiLevel l : runLevels) {
        highest = std::max(highest, int(l));
        if (l & 1) lowestOdd = std::min(lowestOdd, int(l));
    }
    for (int level = highest; level >= lowestOdd && level > 0; --level) {
        for (std::size_t i = 0; i < runs.size();) {
            if (runLevels[i] < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < runs.size() && runLevels[j] >= level) ++j;
            std::reverse(runs.begin() + long(i), runs.begin() + long(j));
            std::reverse(runLevels.begin() + long(i), runLevels.begin() + long(j));
            i = j;
        }
    }
    out.runs = std::move(runs);
    return out;
}

float emPixels(FT_Face face, float sizePx) {
    const long height = long(face->ascender) - long(face->descender);
    if (!FT_IS_SCALABLE(face) || height <= 0 || face->units_per_EM == 0) return sizePx;
    return sizePx * float(face->units_per_EM) / float(height);
}

HbFont::HbFont(FT_Face face) : _face(face) {
    hb_face_t* hbFace = hb_ft_face_create(face, nullptr);
    _font = hb_font_create(hbFace);
    hb_face_destroy(hbFace);
}

HbFont::~HbFont() { hb_font_destroy(_font); }

ShapedRun HbFont::shape(const char* text, std::size_t textLength, const TextRun& run, float sizePx) {
    ShapedRun out;
    const int scale = int(std::lround(emPixels(_face, sizePx) * 64.0f));
    hb_font_set_scale(_font, scale, scale);

    // The run's parts, at most about kMaxShapedChars characters each: cut at a
    // space, or else where a cluster starts, or in the end anywhere.
    std::vector<std::size_t> cuts{run.begin};
    {
        auto p = reinterpret_cast<const unsigned char*>(text + run.begin);
        auto e = reinterpret_cast<const unsigned char*>(text + run.end);
        std::size_t chars = 0;
        while (p < e) {
            const auto at = p;
            const char32_t cp = decodeUtf8(p, e);
            if (chars >= kMaxShapedChars &&
                (cp == ' ' || (chars >= kMaxShapedChars + 64 && !joinsPreviousCharacter(cp)) ||
                 chars >= 2 * kMaxShapedChars)) {
                cuts.push_back(std::size_t(reinterpret_cast<const char*>(at) - text));
                chars = 0;
            }
            ++chars;
        }
    }
    cuts.push_back(run.end);

    hb_buffer_t* buf = hb_buffer_create();
    float pen = 0;
    const std::size_t parts = cuts.size() - 1;
    for (std::size_t k = 0; k < parts; ++k) {
        // Left to right on screen: a right-to-left run's last part comes first.
        const std::size_t part = run.rtl ? parts - 1 - k : k;
        hb_buffer_clear_contents(buf);
        // The whole text goes in as context (Arabic letters join across a cut).
        hb_buffer_add_utf8(buf, text, int(textLength), unsigned(cuts[part]), int(cuts[part + 1] - cuts[part]));
        hb_buffer_set_direction(buf, run.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(buf, hb_script_t(run.script));
        hb_buffer_set_language(buf, hb_language_get_default());
        hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
        hb_shape(_font, buf, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
        out.glyphs.reserve(out.glyphs.size() + count);
        for (unsigned i = 0; i < count; ++i) {
            ShapedGlyph g;
            g.index = info[i].codepoint;
            g.cluster = info[i].cluster;
            g.x = pen + float(pos[i].x_offset) / 64.0f;
            g.y = -float(pos[i].y_offset) / 64.0f;
            g.advance = float(pos[i].x_advance) / 64.0f;
            pen += g.advance;
            out.glyphs.push_back(g);
        }
    }
    out.advance = pen;
    hb_buffer_destroy(buf);
    return out;
}

}  // namespace quelvar::engine
