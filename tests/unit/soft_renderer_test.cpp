// The engine's CPU renderer (the output under Wine) with Dear ImGui's dynamic
// font atlas and Debian's Inter: glyphs loaded over many frames reach the
// renderer through ImGui's texture requests, and text keeps every glyph whole
// when ImGui draws it from a neighbouring size's glyphs (it bakes whole pixel
// sizes only, so 12.5 px text is the 13 px glyphs scaled) or at a fraction of
// a pixel.
#include <gtest/gtest.h>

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

// One ImGui context with Inter, drawn by a SoftRenderer on white.
class CpuText {
public:
    CpuText() {
        _font = quelvar::testing::readDebianFont("/usr/share/fonts/opentype/inter/Inter-Regular.otf");
        if (_font.empty()) return;
        _context = ImGui::CreateContext();
        ImGui::SetCurrentContext(_context);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(kWidth, kHeight);
        io.DeltaTime = 1.0f / 60.0f;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures | ImGuiBackendFlags_RendererHasVtxOffset;
        ImFontConfig cfg;
        cfg.FontDataOwnedByAtlas = false;
        font = io.Fonts->AddFontFromMemoryTTF(_font.data(), int(_font.size()), 15.0f, &cfg);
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

}  // namespace
