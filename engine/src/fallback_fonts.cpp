/*
 * Draws glyphs from the system's fonts for ImGui's atlas through a custom font loader. ImGui's
 * callbacks are not given the FallbackFonts, so they reach the chain and the faces through
 * `g_active`; while it is null they report no glyph. For a code point, loadGlyph() takes a family
 * from the chain, gets its FreeType face and passes the glyph index to renderGlyph(), which sets
 * the size, renders and converts to RGBA, rescaling bitmap strikes. The result is then packed into
 * the atlas and placed against the baseline.
 */
#include "fallback_fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"

namespace quelvar::engine {

namespace {

FallbackFonts* g_active = nullptr;

using Rendered = GlyphBitmap;

// FreeType's bitmap as straight-alpha RGBA (colour bitmaps are premultiplied).
bool toRgba(const FT_Bitmap& bm, Rendered& out) {
    out.w = int(bm.width);
    out.h = int(bm.rows);
    out.pixels.assign(size_t(out.w) * size_t(out.h), 0);
    out.colour = bm.pixel_mode == FT_PIXEL_MODE_BGRA;
    for (int y = 0; y < out.h; ++y) {
        // A negative pitch means the rows lie bottom-up in memory, so the top row is the last:
        // with 10 rows and a pitch of -4, y = 0 gives (0 - 9) * -4 = 36 bytes into the buffer.
        const unsigned char* row = bm.buffer + (bm.pitch >= 0 ? y : y - out.h + 1) * bm.pitch;
        ImU32* dst = out.pixels.data() + size_t(y) * out.w;
        for (int x = 0; x < out.w; ++x) {
            switch (bm.pixel_mode) {
            case FT_PIXEL_MODE_GRAY:
                dst[x] = IM_COL32(255, 255, 255, row[x]);
                break;
            case FT_PIXEL_MODE_MONO:
                dst[x] = IM_COL32(255, 255, 255, (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0);
                break;
            case FT_PIXEL_MODE_BGRA: {
                const unsigned char* p = row + x * 4;
                const unsigned a = p[3];
                // Undoes the premultiplication with rounding: c = 64 at a = 128 gives (64 * 255 +
                // 64) / 128 = 128. Zero alpha would divide by zero, so it gives 0.
                auto un = [a](unsigned c) { return a ? std::min(255u, (c * 255 + a / 2) / a) : 0u; };
                dst[x] = IM_COL32(un(p[2]), un(p[1]), un(p[0]), a);
                break;
            }
            default:
                return false;
            }
        }
    }
    return true;
}

// Area-averaged downscale (in premultiplied space) of a bitmap glyph.
Rendered scaled(const Rendered& in, float s) {
    Rendered out;
    out.colour = in.colour;
    out.w = std::max(1, int(std::lround(in.w * s)));
    out.h = std::max(1, int(std::lround(in.h * s)));
    out.pixels.assign(size_t(out.w) * size_t(out.h), 0);
    const float fx = float(in.w) / float(out.w), fy = float(in.h) / float(out.h);
    for (int y = 0; y < out.h; ++y) {
        // The source box is at least one pixel high, so enlarging repeats pixels instead of
        // averaging nothing: at fy = 0.5, output rows 0 and 1 both read source row 0.
        const int y0 = int(y * fy), y1 = std::max(y0 + 1, std::min(in.h, int((y + 1) * fy)));
        for (int x = 0; x < out.w; ++x) {
            const int x0 = int(x * fx), x1 = std::max(x0 + 1, std::min(in.w, int((x + 1) * fx)));
            float r = 0, g = 0, b = 0, a = 0;
            int n = 0;
            for (int yy = y0; yy < y1; ++yy)
                for (int xx = x0; xx < x1; ++xx, ++n) {
                    const ImU32 c = in.pixels[size_t(yy) * in.w + xx];
                    const float ca = float(c >> 24);
                    a += ca;
                    r += float(c & 0xFF) * ca, g += float((c >> 8) & 0xFF) * ca, b += float((c >> 16) & 0xFF) * ca;
                }
            if (n == 0 || a <= 0) continue;
            // Colour is divided by the summed alpha but alpha by the pixel count, so clear pixels
            // thin an edge without darkening it: one opaque red and one clear pixel give full red
            // at alpha 128.
            out.pixels[size_t(y) * out.w + x] =
                IM_COL32(ImU32(r / a + 0.5f), ImU32(g / a + 0.5f), ImU32(b / a + 0.5f), ImU32(a / float(n) + 0.5f));
        }
    }
    return out;
}

// Sets the face to `size` pixels (the height from ascender to descender, as
// ImGui's FreeType loader does for the screen's fonts); for a font of fixed
// bitmap sizes, picks the strike to scale from and returns the scale.
float setSize(FT_Face face, float size) {
    if (FT_IS_SCALABLE(face)) {
        FT_Size_RequestRec req{};
        req.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
        // 26.6 fixed point: 15 pixels become 960. The width stays 0, which makes FreeType scale
        // both directions alike.
        req.height = FT_Long(size * 64.0f);
        FT_Request_Size(face, &req);
        return 1.0f;
    }
    // A scale of 0 tells renderGlyph() that the face cannot be used.
    if (face->num_fixed_sizes <= 0) return 0.0f;
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
        // With strikes of 20, 40 and 109 and a size of 30, 40 replaces 20 and 109 is then passed
        // over, so the returned scale is 30 / 40 = 0.75.
        const float have = face->available_sizes[best].y_ppem / 64.0f, cand = face->available_sizes[i].y_ppem / 64.0f;
        // The smallest strike at least as large as the size, else the largest.
        if ((cand >= size && (have < size || cand < have)) || (have < size && cand > have)) best = i;
    }
    if (FT_Select_Size(face, best) != 0) return 0.0f;
    const float ppem = face->available_sizes[best].y_ppem / 64.0f;
    return ppem > 0 ? size / ppem : 0.0f;
}

bool fontSrcInit(ImFontAtlas*, ImFontConfig*) { return true; }
void fontSrcDestroy(ImFontAtlas*, ImFontConfig*) {}

// Runs the chain's search for a new code point; the answer is kept, so loadGlyph() gets the same
// family without searching again.
bool containsGlyph(ImFontAtlas*, ImFontConfig*, ImWchar cp) {
    return g_active && !g_active->chain().familyFor(char32_t(cp)).empty();
}

bool bakedInit(ImFontAtlas*, ImFontConfig*, ImFontBaked*, void*) { return true; }
void bakedDestroy(ImFontAtlas*, ImFontConfig*, ImFontBaked*, void*) {}

bool loadGlyph(ImFontAtlas* atlas, ImFontConfig* src, ImFontBaked* baked, void* system, ImWchar cp,
               ImFontGlyph* out, float* outAdvance);

const ImFontLoader& fallbackLoader() {
    // A function-local static, so the address given to ImGui outlives the FallbackFonts it came
    // from.
    static const ImFontLoader loader = [] {
        ImFontLoader l;
        l.Name = "quelvar_system_fallback";
        l.FontSrcInit = fontSrcInit;
        l.FontSrcDestroy = fontSrcDestroy;
        l.FontSrcContainsGlyph = containsGlyph;
        l.FontBakedInit = bakedInit;
        l.FontBakedDestroy = bakedDestroy;
        l.FontBakedLoadGlyph = [](ImFontAtlas* atlas, ImFontConfig* src, ImFontBaked* baked, void* data, ImWchar cp,
                                  ImFontGlyph* out, float* advance) {
            return loadGlyph(atlas, src, baked, data, cp, out, advance);
        };
        l.FontBakedSrcLoaderDataSize = 0;
        return l;
    }();
    return loader;
}

}  // namespace

namespace {

bool loadGlyph(ImFontAtlas* atlas, ImFontConfig* src, ImFontBaked* baked, void*, ImWchar cp, ImFontGlyph* out,
               float* outAdvance) {
    if (!g_active) return false;
    const std::string& family = g_active->chain().familyFor(char32_t(cp));
    if (family.empty()) return false;
    FT_Face face = g_active->system().faces().face(family);
    if (!face) return false;
    const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(cp));
    // Index 0 is the font's missing-glyph shape, which must not be stored as if it were the
    // character.
    if (index == 0) return false;
    Rendered bits;
    // A non-null `outAdvance` asks for the width alone, so nothing is rendered or packed.
    if (!renderGlyph(face, index, baked->Size, bits, outAdvance != nullptr)) return false;
    const float advance = bits.advance, left = bits.left, top = bits.top;
    if (outAdvance) {
        *outAdvance = advance;
        return true;
    }
    out->Codepoint = cp;
    out->AdvanceX = advance;
    if (bits.w == 0 || bits.h == 0) return true;  // a blank glyph: only its advance

    const ImFontAtlasRectId pack = ImFontAtlasPackAddRect(atlas, bits.w, bits.h);
    if (pack == ImFontAtlasRectId_Invalid) return false;
    ImTextureRect* r = ImFontAtlasPackGetRect(atlas, pack);
    // FreeType's `top` counts up from the baseline while ImGui's y runs down from the top of the
    // line: with Ascent 12 and top 9 the bitmap starts at y = 3. Rounding keeps it on whole
    // pixels.
    const float x0 = std::round(left), y0 = std::round(baked->Ascent - top);
    out->X0 = x0;
    out->Y0 = y0;
    out->X1 = x0 + float(bits.w);
    out->Y1 = y0 + float(bits.h);
    out->Visible = true;
    out->Colored = bits.colour;
    out->PackId = pack;
    ImFontAtlasBakedSetFontGlyphBitmap(atlas, baked, src, out, r, reinterpret_cast<const unsigned char*>(bits.pixels.data()),
                                       ImTextureFormat_RGBA32, bits.w * 4);
    return true;
}

}  // namespace

bool renderGlyph(FT_Face face, unsigned index, float sizePx, GlyphBitmap& out, bool advanceOnly) {
    const float bitmapScale = setSize(face, sizePx);
    if (bitmapScale <= 0) return false;
    FT_Int32 flags = FT_LOAD_COLOR;
    if (FT_IS_SCALABLE(face)) flags |= FT_LOAD_TARGET_LIGHT;
    if (FT_Load_Glyph(face, index, flags) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    // The advance is in 64ths of a pixel at the strike's own size: 3200 at scale 0.75 gives 50 *
    // 0.75 = 37.5, rounded to 38.
    out.advance = std::round(float(slot->advance.x) / 64.0f * bitmapScale);
    if (advanceOnly) return true;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
    if (!toRgba(slot->bitmap, out)) return false;
    out.left = float(slot->bitmap_left), out.top = float(slot->bitmap_top);
    if (bitmapScale != 1.0f && out.w > 0 && out.h > 0) {
        // scaled() returns a new bitmap whose left, top and advance are zero, so they must be set
        // again; this advance already includes the scale.
        const float advance = out.advance;
        out = scaled(out, bitmapScale);
        out.advance = advance;
        out.left = float(slot->bitmap_left) * bitmapScale;
        out.top = float(slot->bitmap_top) * bitmapScale;
    }
    return true;
}

// `_chain` refers to `*_system`, so `_system` must stay declared first: it is then built before
// the chain and destroyed after it.
FallbackFonts::FallbackFonts(std::unique_ptr<SystemFonts> system) : _system(std::move(system)), _chain(*_system) {
    g_active = this;
}

FallbackFonts::~FallbackFonts() {
    // A newer instance may have taken over; clearing the pointer then would stop its glyphs from
    // loading.
    if (g_active == this) g_active = nullptr;
}

const ImFontLoader* FallbackFonts::loader() const { return &fallbackLoader(); }

void FallbackFonts::reload() {
    _system->reload();
    // Kept answers may name fonts that are gone, or hold "" for a character that a new font has.
    _chain.reset();
}

}  // namespace quelvar::engine
