// The engine's CPU renderer (the output under Wine) with Dear ImGui's dynamic
// font atlas and Debian's Inter: glyphs loaded over many frames reach the
// renderer through ImGui's texture requests, and text keeps every glyph whole
// when ImGui draws it from a neighbouring size's glyphs (it bakes whole pixel
// sizes only, so 12.5 px text is the 13 px glyphs scaled) or at a fraction of
// a pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "debian_fonts.h"
#include "imgui.h"
#include "soft_renderer.h"

using quelvar::engine::SoftRenderer;

namespace {

constexpr int kWidth = 480, kHeight = 240;
constexpr ImU32 kBlack = IM_COL32(0, 0, 0, 255);

// A new ImGui context, current, for a frame of w x h drawn by a SoftRenderer.
ImGuiContext* newContext(int w, int h) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(float(w), float(h));
    io.DeltaTime = 1.0f / 60.0f;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures | ImGuiBackendFlags_RendererHasVtxOffset;
    return context;
}

// One ImGui context with Inter, drawn by a SoftRenderer on white.
class CpuText {
public:
    CpuText() {
        _font = quelvar::testing::readDebianFont("/usr/share/fonts/opentype/inter/Inter-Regular.otf");
        if (_font.empty()) return;
        _context = newContext(kWidth, kHeight);
        ImFontConfig cfg;
        cfg.FontDataOwnedByAtlas = false;
        font = ImGui::GetIO().Fonts->AddFontFromMemoryTTF(_font.data(), int(_font.size()), 15.0f, &cfg);
        renderer.resize(kWidth, kHeight);
    }
    ~CpuText() {
        if (!_context) return;
        ImGui::SetCurrentContext(_context);
        renderer.destroyTextures();
        ImGui::DestroyContext(_context);
    }
    bool ready() const { return font != nullptr; }

    // One frame: `draw` adds to the foreground list, the renderer carries out
    // the frame's texture requests and draws it.
    template <class Draw>
    void frame(Draw draw) {
        ImGui::SetCurrentContext(_context);
        ImGui::NewFrame();
        draw(ImGui::GetForegroundDrawList());
        ImGui::Render();
        renderer.render(ImGui::GetDrawData(), 0xFFFFFFFF);
    }

    // Darkness of the frame: black text on white, summed over its pixels.
    double ink() const {
        double sum = 0;
        for (int i = 0; i < kWidth * kHeight; ++i) sum += 255 - (renderer.pixels()[i] & 0xFF);
        return sum;
    }

    // Texels of ImGui's live textures that the renderer's copies do not match.
    int staleTexels() const {
        int stale = 0;
        for (ImTextureData* tex : ImGui::GetPlatformIO().Textures) {
            if (tex->Status != ImTextureStatus_OK || !tex->Pixels) continue;
            const auto* copy = static_cast<const SoftRenderer::Texture*>(tex->BackendUserData);
            if (!copy || copy->w != tex->Width || copy->h != tex->Height) return -1;
            for (int i = 0; i < tex->Width * tex->Height; ++i) {
                const std::uint32_t want = tex->Format == ImTextureFormat_RGBA32
                                               ? reinterpret_cast<const std::uint32_t*>(tex->Pixels)[i]
                                               : (std::uint32_t(tex->Pixels[i]) << 24) | 0x00FFFFFFu;
                stale += copy->texels[size_t(i)] != want;
            }
        }
        return stale;
    }

    ImFont* font = nullptr;
    SoftRenderer renderer;

private:
    std::vector<unsigned char> _font;
    ImGuiContext* _context = nullptr;
};

const char* const kPhrases[] = {
    "General", "How long", "Launch on Windows Startup, silently; boots.", "Grüße, Äpfel, Öl, Übermaß",
    "Привет, как дела? Ёж", "Καλημέρα κόσμε, Ωμέγα", "0123456789 !@#$%^&*()[]{}", "Instant Dictation - Multi-Language",
};

TEST(CpuRenderer, GlyphsLoadedOverManyFramesReachTheRendererAsImGuiHasThem) {
    CpuText incremental;
    if (!incremental.ready()) GTEST_SKIP() << "fonts-inter";
    // Each frame asks for new sizes, so glyphs are added every frame and the
    // atlas grows (a new, larger texture) several times on the way.
    auto page = [](ImFont* font, int n) {
        return [font, n](ImDrawList* dl) {
            for (int i = 0; i < 8; ++i)
                dl->AddText(font, 9.0f + float(n) * 1.5f + float(i) * 0.5f, ImVec2(4.0f, 4.0f + float(i) * 29.0f),
                            kBlack, kPhrases[(n + i) % 8]);
        };
    };
    int grown = 0, lastWidth = 0, lastHeight = 0;
    for (int n = 0; n < 24; ++n) {
        incremental.frame(page(incremental.font, n));
        EXPECT_EQ(incremental.staleTexels(), 0) << "frame " << n;
        const ImTextureData* tex = incremental.font->ContainerAtlas->TexData;
        if (tex->Width * tex->Height > lastWidth * lastHeight) ++grown;
        lastWidth = tex->Width, lastHeight = tex->Height;

        // The same frame from an atlas that has never drawn anything else:
        // the same picture, but for glyphs that sit on the atlas's edge in
        // one of them, whose outermost pixels the filter reads differently
        // (a few pixels, well under a glyph's darkness on the frame).
        CpuText fresh;
        fresh.frame(page(fresh.font, n));
        double difference = 0;
        for (int i = 0; i < kWidth * kHeight; ++i) {
            const int d = int(incremental.renderer.pixels()[i] & 0xFF) - int(fresh.renderer.pixels()[i] & 0xFF);
            difference += d < 0 ? -d : d;
        }
        EXPECT_LT(difference / fresh.ink(), 0.002) << "frame " << n << " differs from a fresh atlas's";
    }
    EXPECT_GE(grown, 3) << "the atlas should have grown along the way";
}

TEST(CpuRenderer, TextAtItsBakedSizeIsCopiedAndScaledTextKeepsEveryTexelsShare) {
    CpuText text;
    if (!text.ready()) GTEST_SKIP() << "fonts-inter";
    // 13 px is drawn from 13 px glyphs at whole pixels: each glyph is its
    // texels, the same wherever the spaces before it put it. 12.5 px is the
    // 13 px glyphs at 0.96, landing between pixels: a linear sampler shares
    // each texel among the pixels around it, so a glyph keeps its darkness
    // (scaled by the area) but for what falls between the pixel centres at
    // its edges, at most half of a two-texel stem. Reading the nearest texel
    // instead skips whole columns and rows: "!" kept 3 %, "l" 22 %.
    const float size = 12.5f, baked = 13.0f, area = (size / baked) * (size / baked);
    for (char c : std::string("Genral,How;dctibswD.|l1!")) {
        const std::string glyph(1, c);
        auto inkAfterSpaces = [&](float px, int spaces) {
            const std::string line = std::string(size_t(spaces), ' ') + glyph;
            text.frame([&](ImDrawList* dl) { dl->AddText(text.font, px, ImVec2(20, 20), kBlack, line.c_str()); });
            return text.ink();
        };
        const double whole = inkAfterSpaces(baked, 0);
        ASSERT_GT(whole, 0) << glyph;
        for (int spaces = 0; spaces < 12; ++spaces) {
            EXPECT_EQ(inkAfterSpaces(baked, spaces), whole) << "'" << c << "' at 13 px after " << spaces << " spaces";
            const double ratio = inkAfterSpaces(size, spaces) / (whole * area);
            EXPECT_GT(ratio, 0.45) << "'" << c << "' at 12.5 px after " << spaces << " spaces";
            EXPECT_LT(ratio, 1.1) << "'" << c << "' at 12.5 px after " << spaces << " spaces";
        }
    }
}

// A frame as large as a maximised window, for shapes drawn far from its
// origin, where the frame's coordinates are large.
class CpuShapes {
public:
    static constexpr int kW = 1920, kH = 1080;
    CpuShapes() {
        _context = newContext(kW, kH);
        ImGui::GetIO().Fonts->AddFontDefault();
        renderer.resize(kW, kH);
    }
    ~CpuShapes() {
        ImGui::SetCurrentContext(_context);
        renderer.destroyTextures();
        ImGui::DestroyContext(_context);
    }
    template <class Draw>
    void frame(std::uint32_t clearArgb, Draw draw) {
        ImGui::SetCurrentContext(_context);
        ImGui::NewFrame();
        draw(ImGui::GetForegroundDrawList());
        ImGui::Render();
        renderer.render(ImGui::GetDrawData(), clearArgb);
    }
    std::uint32_t at(int x, int y) const { return renderer.pixels()[size_t(y) * kW + size_t(x)] & 0xFFFFFF; }

    SoftRenderer renderer;

private:
    ImGuiContext* _context = nullptr;
};

int channelOf(std::uint32_t rgb, int shift) { return int((rgb >> shift) & 0xFF); }

// Light rounded shapes (chips, the cells of a heat strip, badges) anywhere on
// a large frame: every pixel is the shape's colour over the background in
// some share, each channel between the two. Their anti-aliased corners are
// fans of thin triangles; weighed in single precision far from the frame's
// origin their colour came out past 255, and the red channel's overflow
// showed as cyan dashes on the corners of warm white shapes.
TEST(CpuRenderer, LightRoundedShapesKeepTheirColourOnTheirEdgesAnywhereOnTheFrame) {
    struct Case {
        const char* name;
        std::uint32_t background;  // 0xRRGGBB
        ImU32 fill;
    } cases[] = {
        {"warm chip on the page", 0xF5F6F9, IM_COL32(255, 240, 230, 255)},
        {"white card on the page", 0xF5F6F9, IM_COL32(255, 255, 255, 255)},
        {"pale blue badge on white", 0xFFFFFF, IM_COL32(236, 246, 255, 255)},
        {"light heat cell on white", 0xFFFFFF, IM_COL32(253, 226, 205, 255)},
        {"dark chip on a dark page", 0x0E1014, IM_COL32(22, 25, 32, 255)},
    };
    CpuShapes shapes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shapes.frame(0xFF000000u | c.background, [&](ImDrawList* dl) {
            for (int i = 0; i < 48; ++i) {
                const float x = 40.0f + float(i % 8) * 231.37f + float(i) * 0.13f;
                const float y = 30.0f + float(i / 8) * 171.91f + float(i) * 0.29f;
                const float rounding = 3.0f + float(i % 5) * 2.5f;
                dl->AddRectFilled(ImVec2(x, y), ImVec2(x + 64.5f, y + 22.25f), c.fill, rounding);
                dl->AddCircleFilled(ImVec2(x + 120.3f, y + 60.7f), 4.0f + float(i % 4) * 3.0f, c.fill);
                dl->AddRect(ImVec2(x + 0.5f, y + 80.5f), ImVec2(x + 90.5f, y + 110.5f), c.fill, rounding, 0, 1.0f);
            }
        });
        const std::uint32_t fill = ((c.fill & 0xFF) << 16) | (c.fill & 0xFF00) | ((c.fill >> 16) & 0xFF);
        int outside = 0;
        std::string first;
        for (int y = 0; y < CpuShapes::kH; ++y)
            for (int x = 0; x < CpuShapes::kW; ++x) {
                const std::uint32_t p = shapes.at(x, y);
                for (int shift : {16, 8, 0}) {
                    const int lo = std::min(channelOf(c.background, shift), channelOf(fill, shift)) - 1;
                    const int hi = std::max(channelOf(c.background, shift), channelOf(fill, shift)) + 1;
                    const int v = channelOf(p, shift);
                    if (v >= lo && v <= hi) continue;
                    if (outside++ == 0) first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(p);
                    break;
                }
            }
        EXPECT_EQ(outside, 0) << "pixels off the shape's colour, the first at " << first;
    }
}

// The two triangles of a quad share its diagonal: each pixel between them is
// drawn by exactly one, anywhere on the frame and at any fraction of a pixel
// (a pixel drawn by neither would be a hole in a glyph, by both a darker
// dot). Half-transparent black on white tells the three apart.
TEST(CpuRenderer, TheTwoHalvesOfAQuadDrawEachPixelOnce) {
    CpuShapes shapes;
    const ImU32 half = IM_COL32(0, 0, 0, 128);
    struct Quad {
        ImVec2 p[4];
    };
    std::vector<Quad> quads;
    for (int i = 0; i < 60; ++i) {
        const float x = 20.0f + float(i % 10) * 187.3f + float(i) * 0.071f;
        const float y = 20.0f + float(i / 10) * 171.7f + float(i) * 0.113f;
        const float w = 5.0f + float(i % 7) * 9.37f, h = 9.0f + float(i % 5) * 13.1f;
        const float lean = float(i % 3) * 3.3f;  // slanted quads too
        quads.push_back({{ImVec2(x + lean, y), ImVec2(x + w + lean, y), ImVec2(x + w, y + h), ImVec2(x, y + h)}});
    }
    shapes.frame(0xFFFFFFFF, [&](ImDrawList* dl) {
        dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;  // the quad's own edges, no fringe
        for (const Quad& q : quads) dl->AddQuadFilled(q.p[0], q.p[1], q.p[2], q.p[3], half);
    });
    const std::uint32_t once = shapes.at(int(quads[0].p[0].x) + 3, int(quads[0].p[0].y) + 3);
    ASSERT_NE(once, 0xFFFFFFu);
    // Pixel centres well inside each quad (a tenth of a pixel from its edges).
    auto inside = [](const Quad& q, float px, float py) {
        for (int k = 0; k < 4; ++k) {
            const ImVec2 a = q.p[k], b = q.p[(k + 1) % 4];
            const float cross = (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
            const float length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
            if (cross / length < 0.1f) return false;
        }
        return true;
    };
    int wrong = 0;
    for (const Quad& q : quads)
        for (int y = int(q.p[0].y); y <= int(q.p[2].y) + 1; ++y)
            for (int x = int(q.p[3].x) - 1; x <= int(q.p[1].x) + 1; ++x)
                if (inside(q, float(x) + 0.5f, float(y) + 0.5f) && shapes.at(x, y) != once) ++wrong;
    EXPECT_EQ(wrong, 0);
}

}  // namespace
