// A CPU renderer for ImGui draw data: triangles with per-vertex colour and
// RGBA textures (the font atlas, colour emoji) read with linear filtering as
// ImGui's GPU backends read them, blended source-over into a 32-bit BGRX
// frame. Used where Direct3D output cannot reach the screen (Wine,
// see renderer.h).
#include "soft_renderer.h"

#include <algorithm>
#include <cmath>

#include "imgui.h"

#include <cstring>

namespace quelvar::engine {

namespace {

struct Rgba {
    float r, g, b, a;  // 0..255
};

Rgba unpack(ImU32 c) {
    return {float(c & 0xFF), float((c >> 8) & 0xFF), float((c >> 16) & 0xFF), float((c >> 24) & 0xFF)};
}

// A colour channel for the frame, whatever rounding left it at.
inline std::uint32_t channel(float v) { return std::uint32_t(std::clamp(v, 0.0f, 255.0f) + 0.5f); }

// Source-over with the source's alpha; every channel is kept to 0..255, so a
// value rounded past either end can never carry into its neighbour.
inline void blend(std::uint32_t& dst, float r, float g, float b, float a) {
    if (a <= 0.0f) return;
    if (a >= 255.0f) {
        dst = (channel(r) << 16) | (channel(g) << 8) | channel(b);
        return;
    }
    const float k = a / 255.0f, inv = 1.0f - k;
    const float dr = float((dst >> 16) & 0xFF), dg = float((dst >> 8) & 0xFF), db = float(dst & 0xFF);
    dst = (channel(r * k + dr * inv) << 16) | (channel(g * k + dg * inv) << 8) | channel(b * k + db * inv);
}

// The texel at (x, y), clamped to the texture's edges.
inline Rgba texel(const SoftRenderer::Texture& t, int x, int y) {
    x = std::clamp(x, 0, t.w - 1);
    y = std::clamp(y, 0, t.h - 1);
    return unpack(t.texels[size_t(y) * size_t(t.w) + size_t(x)]);
}

// Bilinear filtering at (x, y) in texels, as a GPU's linear sampler with
// clamped addressing does: a glyph drawn scaled (ImGui bakes whole pixel sizes
// and scales the nearest one to the size asked for) or between pixels keeps
// every texel's share. The colours are weighed by their alpha, so a colour
// emoji's edge does not darken towards its transparent surroundings.
Rgba sampleLinear(const SoftRenderer::Texture& t, float x, float y) {
    x -= 0.5f, y -= 0.5f;  // texel centres
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const int x0 = int(fx0), y0 = int(fy0);
    const float fx = x - fx0, fy = y - fy0;
    const Rgba p[4] = {texel(t, x0, y0), texel(t, x0 + 1, y0), texel(t, x0, y0 + 1), texel(t, x0 + 1, y0 + 1)};
    const float w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    Rgba out{0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const float wa = w[i] * p[i].a;
        out.r += wa * p[i].r, out.g += wa * p[i].g, out.b += wa * p[i].b, out.a += wa;
    }
    if (out.a <= 0.0f) return {0, 0, 0, 0};
    const float k = 1.0f / out.a;
    return {out.r * k, out.g * k, out.b * k, out.a};
}

// Edge function with the top-left rule, so triangles that share an edge
// (the two halves of every quad) cover each pixel exactly once. It is worked
// in double precision: its constant term is a difference of products of
// frame coordinates (about 10^6 at the far side of a large window), where
// single precision keeps only a hundredth of a pixel, far more than the area
// of the thin fringe triangles of a rounded corner. Their weights then came
// out well beyond 0..1, and the colour of a light shape beyond 255.
// Products and differences of the single-precision inputs are exact in double
// precision, so an edge shared by two triangles still gives each pixel exactly
// opposite values.
struct Edge {
    double a, b, c;
    bool topLeft;
    Edge(ImVec2 p, ImVec2 q)
        : a(double(p.y) - double(q.y)),
          b(double(q.x) - double(p.x)),
          c(double(p.x) * double(q.y) - double(p.y) * double(q.x)) {
        topLeft = (a > 0) || (a == 0 && b < 0);
    }
    double at(double x, double y) const { return a * x + b * y + c; }
    bool inside(double w) const { return w > 0 || (w == 0 && topLeft); }
};

}  // namespace

SoftRenderer::~SoftRenderer() = default;

void SoftRenderer::updateTexture(ImTextureData* tex) {
    auto* own = static_cast<Texture*>(tex->BackendUserData);
    auto copy = [&](int x0, int y0, int w, int h) {
        for (int y = y0; y < y0 + h; ++y) {
            std::uint32_t* dst = own->texels.data() + size_t(y) * own->w + x0;
            if (tex->Format == ImTextureFormat_RGBA32) {
                std::memcpy(dst, tex->GetPixelsAt(x0, y), size_t(w) * 4);
            } else {  // Alpha8: white with the texel's alpha
                const auto* src = static_cast<const unsigned char*>(tex->GetPixelsAt(x0, y));
                for (int x = 0; x < w; ++x) dst[x] = (std::uint32_t(src[x]) << 24) | 0x00FFFFFFu;
            }
        }
    };
    switch (tex->Status) {
    case ImTextureStatus_WantCreate: {
        if (!own) {
            _textures.push_back(std::make_unique<Texture>());
            own = _textures.back().get();
        }
        own->w = tex->Width;
        own->h = tex->Height;
        own->texels.assign(size_t(tex->Width) * size_t(tex->Height), 0);
        copy(0, 0, tex->Width, tex->Height);
        tex->BackendUserData = own;
        tex->SetTexID(static_cast<ImTextureID>(reinterpret_cast<intptr_t>(own)));
        tex->SetStatus(ImTextureStatus_OK);
        break;
    }
    case ImTextureStatus_WantUpdates:
        if (own) {
            for (const ImTextureRect& r : tex->Updates) copy(r.x, r.y, r.w, r.h);
        }
        tex->SetStatus(ImTextureStatus_OK);
        break;
    case ImTextureStatus_WantDestroy:
        if (own) {
            _textures.erase(std::remove_if(_textures.begin(), _textures.end(),
                                           [&](const std::unique_ptr<Texture>& t) { return t.get() == own; }),
                            _textures.end());
        }
        tex->BackendUserData = nullptr;
        tex->SetTexID(ImTextureID_Invalid);
        tex->SetStatus(ImTextureStatus_Destroyed);
        break;
    default:
        break;
    }
}

void SoftRenderer::destroyTextures() {
    for (ImTextureData* tex : ImGui::GetPlatformIO().Textures) {
        if (tex->BackendUserData) {
            tex->BackendUserData = nullptr;
            tex->SetTexID(ImTextureID_Invalid);
            tex->SetStatus(ImTextureStatus_Destroyed);
        }
    }
    _textures.clear();
}

std::size_t SoftRenderer::textureBytes() const {
    std::size_t n = 0;
    for (const auto& t : _textures) n += t->texels.size() * 4;
    return n;
}

void SoftRenderer::resize(int width, int height) {
    _w = std::max(0, width);
    _h = std::max(0, height);
    _frame.assign(size_t(_w) * size_t(_h), 0);
}

void SoftRenderer::triangle(ImDrawVert a, ImDrawVert b, ImDrawVert c, const Texture* tex, int cx0, int cy0, int cx1,
                            int cy1) {
    double area = (double(b.pos.x) - a.pos.x) * (double(c.pos.y) - a.pos.y) -
                  (double(b.pos.y) - a.pos.y) * (double(c.pos.x) - a.pos.x);
    if (area == 0) return;
    if (area < 0) {  // one winding for the edge functions below
        std::swap(b, c);
        area = -area;
    }
    const ImVec2 p0 = a.pos, p1 = b.pos, p2 = c.pos;

    int x0 = std::max(cx0, int(std::floor(std::min({p0.x, p1.x, p2.x}))));
    int y0 = std::max(cy0, int(std::floor(std::min({p0.y, p1.y, p2.y}))));
    int x1 = std::min(cx1, int(std::ceil(std::max({p0.x, p1.x, p2.x}))));
    int y1 = std::min(cy1, int(std::ceil(std::max({p0.y, p1.y, p2.y}))));
    if (x0 >= x1 || y0 >= y1) return;

    // Edges opposite to a, b, c (in the counter-clockwise order p0, p1, p2).
    Edge e0(p1, p2), e1(p2, p0), e2(p0, p1);
    const Rgba ca = unpack(a.col), cb = unpack(b.col), cc = unpack(c.col);
    const bool flatColour = a.col == b.col && b.col == c.col;
    const bool flatUv = a.uv.x == b.uv.x && a.uv.x == c.uv.x && a.uv.y == b.uv.y && a.uv.y == c.uv.y;
    const bool textured = tex && tex->w > 0 && tex->h > 0;
    const float tw = textured ? float(tex->w) : 0.0f, th = textured ? float(tex->h) : 0.0f;
    const Rgba flatTex = flatUv && textured ? sampleLinear(*tex, a.uv.x * tw, a.uv.y * th) : Rgba{255, 255, 255, 255};
    const double inv = 1.0 / area;

    // Texel coordinates are an affine function of the pixel position, taken
    // from a's and the differences to b's and c's: a glyph in a large atlas
    // then keeps its place to a small fraction of a texel anywhere on the
    // frame (weights times whole coordinates would lose a twentieth).
    const float du1 = (b.uv.x - a.uv.x) * tw, du2 = (c.uv.x - a.uv.x) * tw;
    const float dv1 = (b.uv.y - a.uv.y) * th, dv2 = (c.uv.y - a.uv.y) * th;
    const float dudx = float((du1 * e1.a + du2 * e2.a) * inv), dudy = float((du1 * e1.b + du2 * e2.b) * inv);
    const float dvdx = float((dv1 * e1.a + dv2 * e2.a) * inv), dvdy = float((dv1 * e1.b + dv2 * e2.b) * inv);
    const float ua = a.uv.x * tw, va = a.uv.y * th;

    // A texture drawn one texel to a pixel with texel centres on pixel
    // centres (text at its baked size, at a whole pixel) reads each texel as
    // it is; anything else (scaled, between pixels) is filtered.
    bool texelPerPixel = false;
    int texelDx = 0, texelDy = 0;  // then the texel of pixel (x, y) is (x + texelDx, y + texelDy)
    if (textured && !flatUv) {
        const float cx = std::floor(p0.x), cy = std::floor(p0.y);
        const float dx = cx + 0.5f - p0.x, dy = cy + 0.5f - p0.y;
        const float tx = ua + dx * dudx + dy * dudy, ty = va + dx * dvdx + dy * dvdy;
        auto isAbout = [](float x, float want) { return std::fabs(x - want) < 1e-3f; };
        texelPerPixel = isAbout(dudx, 1) && isAbout(dudy, 0) && isAbout(dvdx, 0) && isAbout(dvdy, 1) &&
                        isAbout(tx - std::floor(tx), 0.5f) && isAbout(ty - std::floor(ty), 0.5f);
        texelDx = int(std::floor(tx)) - int(cx);
        texelDy = int(std::floor(ty)) - int(cy);
    }
    auto sample = [&](int x, int y, double px, double py) {
        if (texelPerPixel) return texel(*tex, x + texelDx, y + texelDy);
        const float dx = float(px - p0.x), dy = float(py - p0.y);
        return sampleLinear(*tex, ua + dx * dudx + dy * dudy, va + dx * dvdx + dy * dvdy);
    };

    // Solid triangles (most of a frame: fills, borders) blend one colour.
    const bool solid = flatColour && (flatUv || !textured);
    const Rgba sc = {ca.r * flatTex.r / 255.0f, ca.g * flatTex.g / 255.0f, ca.b * flatTex.b / 255.0f,
                     ca.a * flatTex.a / 255.0f};
    const std::uint32_t opaque = (channel(sc.r) << 16) | (channel(sc.g) << 8) | channel(sc.b);

    const Edge* edges[3] = {&e0, &e1, &e2};
    for (int y = y0; y < y1; ++y) {
        const double py = double(y) + 0.5;
        // The span of pixel centres inside all three edges; pixels within a
        // pixel of its ends are tested exactly, the rest are inside.
        double lo = double(x0), hi = double(x1 - 1);
        bool empty = false;
        for (const Edge* e : edges) {
            const double rest = e->b * py + e->c;
            if (e->a > 0) lo = std::max(lo, -rest / e->a - 0.5);
            else if (e->a < 0) hi = std::min(hi, -rest / e->a - 0.5);
            else if (!e->inside(rest)) empty = true;
        }
        if (empty) continue;
        const int xs = std::max(x0, int(std::floor(lo)) - 1), xe = std::min(x1 - 1, int(std::ceil(hi)) + 1);
        std::uint32_t* row = _frame.data() + size_t(y) * _w;
        for (int x = xs; x <= xe; ++x) {
            const double px = double(x) + 0.5;
            double w0 = e0.at(px, py), w1 = e1.at(px, py), w2 = e2.at(px, py);
            if (x <= xs + 2 || x >= xe - 2) {
                if (!e0.inside(w0) || !e1.inside(w1) || !e2.inside(w2)) continue;
            }
            if (solid) {
                if (sc.a >= 255.0f) row[x] = opaque;
                else blend(row[x], sc.r, sc.g, sc.b, sc.a);
                continue;
            }
            Rgba col = ca;
            if (!flatColour) {
                // Weights of a, b, c: inside the triangle each is 0..1.
                const float k0 = float(std::clamp(w0 * inv, 0.0, 1.0)), k1 = float(std::clamp(w1 * inv, 0.0, 1.0));
                const float k2 = float(std::clamp(w2 * inv, 0.0, 1.0));
                col = {ca.r * k0 + cb.r * k1 + cc.r * k2, ca.g * k0 + cb.g * k1 + cc.g * k2,
                       ca.b * k0 + cb.b * k1 + cc.b * k2, ca.a * k0 + cb.a * k1 + cc.a * k2};
            }
            const Rgba t = !flatUv && textured ? sample(x, y, px, py) : flatTex;
            blend(row[x], col.r * t.r / 255.0f, col.g * t.g / 255.0f, col.b * t.b / 255.0f, col.a * t.a / 255.0f);
        }
    }
}

void SoftRenderer::render(ImDrawData* data, std::uint32_t clearArgb) {
    if (data && data->Textures)
        for (ImTextureData* tex : *data->Textures)
            if (tex->Status != ImTextureStatus_OK) updateTexture(tex);
    std::fill(_frame.begin(), _frame.end(), clearArgb & 0xFFFFFF);
    if (!data) return;
    const ImVec2 origin = data->DisplayPos;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) {
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(list, &cmd);
                continue;
            }
            int cx0 = std::max(0, int(std::floor(cmd.ClipRect.x - origin.x)));
            int cy0 = std::max(0, int(std::floor(cmd.ClipRect.y - origin.y)));
            int cx1 = std::min(_w, int(std::ceil(cmd.ClipRect.z - origin.x)));
            int cy1 = std::min(_h, int(std::ceil(cmd.ClipRect.w - origin.y)));
            if (cx0 >= cx1 || cy0 >= cy1) continue;
            const auto* tex = reinterpret_cast<const Texture*>(static_cast<intptr_t>(cmd.GetTexID()));
            const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
            const ImDrawVert* vtx = list->VtxBuffer.Data + cmd.VtxOffset;
            for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
                ImDrawVert a = vtx[idx[i]], b = vtx[idx[i + 1]], c = vtx[idx[i + 2]];
                a.pos.x -= origin.x, a.pos.y -= origin.y;
                b.pos.x -= origin.x, b.pos.y -= origin.y;
                c.pos.x -= origin.x, c.pos.y -= origin.y;
                triangle(a, b, c, tex, cx0, cy0, cx1, cy1);
            }
        }
    }
}

}  // namespace quelvar::engine
