// A CPU renderer for ImGui draw data: triangles with per-vertex colour and
// RGBA textures (the font atlas, colour emoji), blended source-over into a
// 32-bit BGRX frame. Used where Direct3D output cannot reach the screen (Wine,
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

inline void blend(std::uint32_t& dst, float r, float g, float b, float a) {
    if (a <= 0.0f) return;
    if (a >= 255.0f) {
        dst = (std::uint32_t(r + 0.5f) << 16) | (std::uint32_t(g + 0.5f) << 8) | std::uint32_t(b + 0.5f);
        return;
    }
    const float k = a / 255.0f, inv = 1.0f - k;
    float dr = float((dst >> 16) & 0xFF), dg = float((dst >> 8) & 0xFF), db = float(dst & 0xFF);
    dst = (std::uint32_t(r * k + dr * inv + 0.5f) << 16) | (std::uint32_t(g * k + dg * inv + 0.5f) << 8) |
          std::uint32_t(b * k + db * inv + 0.5f);
}

// Edge function with the top-left rule, so triangles that share an edge
// (the two halves of every quad) cover each pixel exactly once.
struct Edge {
    float a, b, c;
    bool topLeft;
    Edge(ImVec2 p, ImVec2 q) : a(p.y - q.y), b(q.x - p.x), c(p.x * q.y - p.y * q.x) {
        topLeft = (a > 0) || (a == 0 && b < 0);
    }
    float at(float x, float y) const { return a * x + b * y + c; }
    bool inside(float w) const { return w > 0 || (w == 0 && topLeft); }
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
    float area = (b.pos.x - a.pos.x) * (c.pos.y - a.pos.y) - (b.pos.y - a.pos.y) * (c.pos.x - a.pos.x);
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
    auto sample = [&](float u, float v) {
        int tx = std::clamp(int(u * tex->w), 0, tex->w - 1), ty = std::clamp(int(v * tex->h), 0, tex->h - 1);
        return unpack(tex->texels[size_t(ty) * tex->w + tx]);
    };
    const Rgba flatTex = flatUv && textured ? sample(a.uv.x, a.uv.y) : Rgba{255, 255, 255, 255};
    const float inv = 1.0f / area;

    // Solid triangles (most of a frame: fills, borders) blend one colour.
    const bool solid = flatColour && (flatUv || !textured);
    const Rgba sc = {ca.r * flatTex.r / 255.0f, ca.g * flatTex.g / 255.0f, ca.b * flatTex.b / 255.0f,
                     ca.a * flatTex.a / 255.0f};
    const std::uint32_t opaque =
        (std::uint32_t(sc.r + 0.5f) << 16) | (std::uint32_t(sc.g + 0.5f) << 8) | std::uint32_t(sc.b + 0.5f);

    const Edge* edges[3] = {&e0, &e1, &e2};
    for (int y = y0; y < y1; ++y) {
        const float py = float(y) + 0.5f;
        // The span of pixel centres inside all three edges; pixels within a
        // pixel of its ends are tested exactly, the rest are inside.
        float lo = float(x0), hi = float(x1 - 1);
        bool empty = false;
        for (const Edge* e : edges) {
            const float rest = e->b * py + e->c;
            if (e->a > 0) lo = std::max(lo, -rest / e->a - 0.5f);
            else if (e->a < 0) hi = std::min(hi, -rest / e->a - 0.5f);
            else if (!e->inside(rest)) empty = true;
        }
        if (empty) continue;
        const int xs = std::max(x0, int(std::floor(lo)) - 1), xe = std::min(x1 - 1, int(std::ceil(hi)) + 1);
        std::uint32_t* row = _frame.data() + size_t(y) * _w;
        for (int x = xs; x <= xe; ++x) {
            const float px = float(x) + 0.5f;
            float w0 = e0.at(px, py), w1 = e1.at(px, py), w2 = e2.at(px, py);
            if (x <= xs + 2 || x >= xe - 2) {
                if (!e0.inside(w0) || !e1.inside(w1) || !e2.inside(w2)) continue;
            }
            if (solid) {
                if (sc.a >= 255.0f) row[x] = opaque;
                else blend(row[x], sc.r, sc.g, sc.b, sc.a);
                continue;
            }
            w0 *= inv, w1 *= inv, w2 *= inv;  // weights of a, b, c
            Rgba col = flatColour ? ca
                                  : Rgba{ca.r * w0 + cb.r * w1 + cc.r * w2, ca.g * w0 + cb.g * w1 + cc.g * w2,
                                         ca.b * w0 + cb.b * w1 + cc.b * w2, ca.a * w0 + cb.a * w1 + cc.a * w2};
            Rgba t = flatTex;
            if (!flatUv && textured)
                t = sample(a.uv.x * w0 + b.uv.x * w1 + c.uv.x * w2, a.uv.y * w0 + b.uv.y * w1 + c.uv.y * w2);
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
