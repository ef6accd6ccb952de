/*
 * Draws, measures and wraps text whose scripts need shaping, and leaves the rest to ImGui. A line
 * is split into runs; shaped runs become positioned glyphs from a fallback font, and other runs
 * keep ImGui's font. Drawing and measuring share one cache of laid out lines, so a measured width
 * is the width drawn, while glyph pictures are rendered once per face and size into ImGui's atlas.
 * Lines and glyphs refer to faces by their index in _faces, so the three are only emptied
 * together.
 */
#include "shaped_text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine_internal.h"
#include "fallback_fonts.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "line_wrap.h"

namespace quelvar::engine {

namespace {

// Lines kept laid out, and the memory they may take (their text and glyphs);
// the least recently drawn go first.
constexpr std::size_t kMaxLines = 4096;
// 16,777,216 bytes: lines that average more than 4096 bytes reach this limit before the count
// above.
constexpr std::size_t kMaxLineBytes = 16u << 20;
// Bytes after a line's end scanned for complex text when wrapping (the next
// word, which may fit once shaped).
constexpr std::ptrdiff_t kWrapScanAhead = 256;

ImFontAtlas* atlas() { return ImGui::GetIO().Fonts; }

// Calls `fn(begin, end)` for each line of the text (split at line feeds).
template <typename Fn>
void forEachLine(const char* begin, const char* end, Fn fn) {
    const char* p = begin;
    for (;;) {
        // "a\r\nb" gives "a" and "b"; "a\n" gives "a" and an empty line; an empty text gives one
        // empty line.
        const char* nl = std::find(p, end, '\n');
        const char* e = nl;
        if (e > p && e[-1] == '\r') --e;
        fn(p, e);
        if (nl == end) break;
        p = nl + 1;
    }
}

}  // namespace

ShapedText::ShapedText(FallbackFonts& fonts) : _fonts(fonts) {}
ShapedText::~ShapedText() = default;

void ShapedText::reset() {
    _faces.clear();
    _glyphs.clear();
    _lines.clear();
    _lineOrder.clear();
    _lineBytes = 0;
}

bool ShapedText::rightToLeft(const char* begin, const char* end) {
    return firstStrongRightToLeft(begin, end);
}

// Gives the index in _faces of the font that serves the character, or -1 when no family has it or
// its face cannot be opened; lineOf then leaves the run to ImGui's font.
int ShapedText::faceFor(char32_t cp) {
    const std::string& family = _fonts.chain().familyFor(cp);
    if (family.empty()) return -1;
    FT_Face ft = _fonts.system().faces().face(family);
    if (!ft) return -1;
    for (std::size_t i = 0; i < _faces.size(); ++i) {
        if (_faces[i].family != family) continue;
        // The face was closed and opened again: a new HarfBuzz font over it.
        if (_faces[i].hb->face() != ft) {
            // The entry keeps its index, so lines already laid out still name the right face; only
            // the glyph pictures made from the old face are dropped.
            _faces[i].hb = std::make_unique<HbFont>(ft);
            for (auto it = _glyphs.begin(); it != _glyphs.end();)
                it = it->first.face == int(i) ? _glyphs.erase(it) : std::next(it);
        }
        return int(i);
    }
    // Reached only for a family not yet in _faces, so the log gets one line per family until the
    // next reset.
    engineLog("[Engine] shaping U+" + [&] {
        char hex[16];
        std::snprintf(hex, sizeof(hex), "%04X", unsigned(cp));
        return std::string(hex);
    }() + " with " + family);
    _faces.push_back({family, std::make_unique<HbFont>(ft)});
    return int(_faces.size() - 1);
}

// Lays a line out without the cache. Pieces follow each other from the left, each starting where
// the one before ended: an ImGui run 30 pixels wide and a shaped one of 50 get x 0 and 30, and the
// line is 80 wide.
ShapedText::Line ShapedText::lineOf(ImFont* font, float sizePx, const char* begin, const char* end) {
    ++_linesShaped;
    Line line;
    const LineRuns runs = itemiseLine(begin, end);
    line.rtl = runs.rtl;
    float x = 0;
    for (const TextRun& run : runs.runs) {
        Piece piece;
        piece.x = x;
        piece.begin = run.begin;
        piece.end = run.end;
        // One font serves the whole run, chosen by its first character.
        piece.face = run.shaped ? faceFor(run.first) : -1;
        if (piece.face >= 0) {
            // The shaper gets the whole line and the run's place in it; the clusters it returns
            // count bytes from the line's start, which wrap relies on.
            ShapedRun shaped = _faces[size_t(piece.face)].hb->shape(begin, std::size_t(end - begin), run, sizePx);
            piece.shaped = true;
            piece.glyphs = std::move(shaped.glyphs);
            x += shaped.advance;
        } else {
            x += font->CalcTextSizeA(sizePx, FLT_MAX, 0.0f, begin + run.begin, begin + run.end).x;
        }
        line.pieces.push_back(std::move(piece));
    }
    line.width = x;
    return line;
}

// The line from the cache, or laid out and added to it. The reference points into the cache, and a
// later call may evict that line, so it must be used before another line is asked for.
const ShapedText::Line& ShapedText::layout(ImFont* font, float sizePx, const char* begin, const char* end) {
    std::string key(sizeof(font) + sizeof(int), '\0');
    // Sizes are told apart in quarter pixels: 16 and 16.1 both give 64 and share a line, while
    // 16.2 gives 65.
    const int size4 = int(std::lround(sizePx * 4));
    std::memcpy(key.data(), &font, sizeof(font));
    std::memcpy(key.data() + sizeof(font), &size4, sizeof(int));
    key.append(begin, end);
    auto found = _lines.find(key);
    if (found != _lines.end()) {
        // Moves the line to the front as the most recently used; splicing keeps list iterators
        // valid, so the map needs no update.
        _lineOrder.splice(_lineOrder.begin(), _lineOrder, found->second);
        return found->second->line;
    }

    Line line = lineOf(font, sizePx, begin, end);

    std::size_t bytes = sizeof(CachedLine) + key.size();
    for (const Piece& piece : line.pieces) bytes += sizeof(Piece) + piece.glyphs.size() * sizeof(ShapedGlyph);
    // Evicts from the back until both limits hold or nothing is left; a line larger than the whole
    // budget is therefore still kept, alone.
    while (!_lineOrder.empty() && (_lines.size() >= kMaxLines || _lineBytes + bytes > kMaxLineBytes)) {
        _lineBytes -= _lineOrder.back().bytes;
        // The map's key is a view of the string inside the list node, so the map entry must go
        // before the node does.
        _lines.erase(std::string_view(_lineOrder.back().key));
        _lineOrder.pop_back();
    }
    _lineOrder.push_front({std::move(key), std::move(line), bytes});
    _lineBytes += bytes;
    // The view is taken from the node, after the key has moved there; a view of the local string
    // would dangle.
    _lines.emplace(std::string_view(_lineOrder.front().key), _lineOrder.begin());
    return _lineOrder.front().line;
}

// The glyph's picture and its place in the atlas, rendered at first use. Other insertions do not
// move the entry, so drawCapped can hold many of these pointers at once.
const ShapedText::Glyph* ShapedText::glyph(int face, unsigned index, float sizePx) {
    const GlyphKey key{face, index, int(std::lround(sizePx * 4))};
    auto it = _glyphs.find(key);
    if (it != _glyphs.end()) {
        ImFontAtlasRect r;
        // A negative rect marks a glyph without a picture, such as a space or one that could not
        // be rendered or placed; it is kept too, so it is not tried again.
        if (it->second.rect < 0 || atlas()->GetCustomRect(it->second.rect, &r)) return &it->second;
        _glyphs.erase(it);  // the atlas was cleared
    }
    Glyph g;
    GlyphBitmap bits;
    FT_Face ft = _faces[size_t(face)].hb->face();
    if (!renderGlyph(ft, index, sizePx, bits)) bits = {};
    g.left = bits.left, g.top = bits.top, g.w = bits.w, g.h = bits.h, g.colour = bits.colour;
    if (bits.w > 0 && bits.h > 0) {
        ImFontAtlas* a = atlas();
        ImFontAtlasRect r;
        const ImFontAtlasRectId id = a->AddCustomRect(bits.w, bits.h, &r);
        if (id != ImFontAtlasRectId_Invalid) {
            // Read after AddCustomRect, which may replace the atlas texture to make room.
            ImTextureData* tex = a->TexData;
            ImFontAtlasTextureBlockConvert(reinterpret_cast<const unsigned char*>(bits.pixels.data()),
                                           ImTextureFormat_RGBA32, bits.w * 4,
                                           static_cast<unsigned char*>(tex->GetPixelsAt(r.x, r.y)), tex->Format,
                                           tex->GetPitch(), bits.w, bits.h);
            // Without this the pixels change only in memory and the renderer's texture keeps its
            // old content.
            ImFontAtlasTextureBlockQueueUpload(a, tex, r.x, r.y, r.w, r.h);
            g.rect = id;
            if (bits.colour) a->TexPixelsUseColors = true;
        }
    }
    return &_glyphs.emplace(key, g).first->second;
}

float ShapedText::draw(ImDrawList* dl, ImFont* font, float sizePx, float x, float y, unsigned color,
                       const char* begin, const char* end, float boxWidth) {
    if (!dl || !font || begin >= end) return 0.0f;
    // Marks past the most a cluster keeps are neither shaped nor drawn.
    std::string capped;
    if (capClusterMarks(begin, end, capped))
        return drawCapped(dl, font, sizePx, x, y, color, capped.data(), capped.data() + capped.size(), boxWidth);
    return drawCapped(dl, font, sizePx, x, y, color, begin, end, boxWidth);
}

// Returns the width of the widest line. One complex character anywhere sends every line of the
// text through layout.
float ShapedText::drawCapped(ImDrawList* dl, ImFont* font, float sizePx, float x, float y, unsigned color,
                             const char* begin, const char* end, float boxWidth) {
    if (!needsComplexLayout(begin, end)) {
        dl->AddText(font, sizePx, ImVec2(x, y), color, begin, end);
        return font->CalcTextSizeA(sizePx, FLT_MAX, 0.0f, begin, end).x;
    }
    const float ascent = font->GetFontBaked(sizePx)->Ascent;
    float widest = 0;
    float lineY = y;
    forEachLine(begin, end, [&](const char* b, const char* e) {
        const Line& line = layout(font, sizePx, b, e);
        // Right-to-left lines end at the box's right edge: with x 10, a box of 200 and a line of
        // 150, the line starts at 60. Without a box they start at x.
        const float left = line.rtl && boxWidth > 0 ? x + boxWidth - line.width : x;
        widest = std::max(widest, line.width);
        // Every glyph into the atlas first: adding one may move the others.
        struct Quad {
            const Glyph* g;
            float x, y;
        };
        std::vector<Quad> quads;
        for (const Piece& piece : line.pieces) {
            if (!piece.shaped) continue;
            for (const ShapedGlyph& sg : piece.glyphs) {
                const Glyph* g = glyph(piece.face, sg.index, sizePx);
                if (g->rect < 0) continue;
                // The baseline lies ascent below the line's top, and the picture's top edge lies
                // g->top above the baseline: 100 + 15 - 12 puts it at 103. Whole pixels keep the
                // picture sharp.
                quads.push_back({g, std::round(left + piece.x + sg.x + g->left),
                                 std::round(lineY + ascent + sg.y - g->top)});
            }
        }
        // ImGui may add glyphs of its own to the atlas here, so this comes before the texture
        // coordinates are read below.
        for (const Piece& piece : line.pieces)
            if (!piece.shaped)
                dl->AddText(font, sizePx, ImVec2(std::round(left + piece.x), lineY), color, b + piece.begin,
                            b + piece.end);
        if (!quads.empty()) {
            ImFontAtlas* a = atlas();
            dl->PushTexture(a->TexRef);
            // Colour glyphs keep their own colours and take only the text's opacity: 0x80FF0000
            // becomes 0x80FFFFFF.
            const unsigned white = (color & IM_COL32_A_MASK) | 0x00FFFFFF;
            for (const Quad& q : quads) {
                ImFontAtlasRect r;
                if (!a->GetCustomRect(q.g->rect, &r)) continue;
                // Six indices and four vertices for one quad, reserved only once its rectangle is
                // known, because reserved space must be filled.
                dl->PrimReserve(6, 4);
                dl->PrimRectUV(ImVec2(q.x, q.y), ImVec2(q.x + float(q.g->w), q.y + float(q.g->h)), r.uv0, r.uv1,
                               q.g->colour ? white : color);
            }
            dl->PopTexture();
        }
        // Each line, an empty one too, is sizePx high; measure counts the same way.
        lineY += sizePx;
    });
    return widest;
}

// Caps the marks as draw does, so both see the same text. A null font gives 0 by 0, and either
// result pointer may be null.
void ShapedText::measure(ImFont* font, float sizePx, const char* begin, const char* end, float* width,
                         float* height) {
    float w = 0, h = 0;
    std::string capped;
    if (begin < end && capClusterMarks(begin, end, capped)) begin = capped.data(), end = capped.data() + capped.size();
    if (font && begin < end && needsComplexLayout(begin, end)) {
        forEachLine(begin, end, [&](const char* b, const char* e) {
            w = std::max(w, layout(font, sizePx, b, e).width);
            h += sizePx;
        });
    } else if (font) {
        const ImVec2 s = font->CalcTextSizeA(sizePx, FLT_MAX, 0.0f, begin, end);
        w = s.x, h = s.y;
    }
    if (width) *width = w;
    if (height) *height = h;
}

// Returns a position in the caller's own text. ImGui's break is used when the scanned part is
// simple; otherwise wrapPosition chooses the break from the two measures below.
const char* ShapedText::wrap(ImFont* font, float sizePx, const char* begin, const char* end, float width) {
    if (!font || begin >= end) return end;
    // A line of simple scripts is drawn by ImGui, so its own word wrap
    // measures it as drawn. Only the line and the word after it are scanned:
    // a line is found in a text of any length without reading the rest.
    const char* simple = font->CalcWordWrapPosition(sizePx, begin, end, width);
    const char* scanned = std::max(simple, begin);
    // With 1000 bytes and ImGui's break at 100, the scan stops at 356; with the break at 800, only
    // 200 bytes remain and all are scanned.
    scanned = end - scanned > kWrapScanAhead ? scanned + kWrapScanAhead : end;
    if (!needsComplexLayout(begin, scanned)) return simple;
    LineMeasure widths;
    widths.advances = [&](const char* b, const char* e, std::vector<float>& out) {
        // Uses lineOf and not layout, so the long stretches tried while looking for a break do not
        // push drawn lines out of the cache.
        const Line line = lineOf(font, sizePx, b, e);
        for (const Piece& piece : line.pieces) {
            if (piece.shaped) {
                // Glyphs of one cluster add up on its first byte; the bytes without a glyph keep
                // 0.
                for (const ShapedGlyph& g : piece.glyphs)
                    if (g.cluster < out.size()) out[g.cluster] += g.advance;
                continue;
            }
            // Runs left to ImGui are measured one character at a time, each width going to the
            // character's first byte; decodeUtf8 is called only to move p on.
            for (auto p = reinterpret_cast<const unsigned char*>(b + piece.begin),
                      pe = reinterpret_cast<const unsigned char*>(b + piece.end);
                 p < pe;) {
                const auto at = p;
                decodeUtf8(p, pe);
                out[std::size_t(reinterpret_cast<const char*>(at) - b)] +=
                    font->CalcTextSizeA(sizePx, FLT_MAX, 0.0f, reinterpret_cast<const char*>(at),
                                        reinterpret_cast<const char*>(p)).x;
            }
        }
    };
    // Goes through the same layout as drawing, so the line that wrapPosition accepts fits as
    // drawn.
    widths.width = [&](const char* b, const char* e) {
        float w = 0;
        measure(font, sizePx, b, e, &w, nullptr);
        return w;
    };
    return wrapPosition(begin, end, width, widths);
}

}  // namespace quelvar::engine
