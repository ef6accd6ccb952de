// Output on the CPU: ImGui's triangles rasterised by SoftRenderer, the frame
// put into the view with GDI.
#include "engine_internal.h"
#include "imgui.h"
#include "renderer.h"
#include "soft_renderer.h"

namespace quelvar::engine {

namespace {

// Keeps one pixel buffer, in _soft, sized by the constructor and by resize. Each present draws
// into it, copies it out if a capture is wanted, then sends it to the window. init and shutdown
// set and clear the same fields of the current ImGui context, so that context must outlive both
// calls.
class CpuRenderer final : public Renderer {
public:
    CpuRenderer(HWND view, int width, int height) : _view(view) { _soft.resize(width, height); }

    const char* name() const override { return "quelvar_cpu"; }

    bool init() override {
        ImGuiIO& io = ImGui::GetIO();
        io.BackendRendererName = name();
        // The first flag lets ImGui use vertex offsets, so 16-bit indices can serve meshes beyond
        // 65,536 vertices; the second makes it send texture requests with the draw data.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset | ImGuiBackendFlags_RendererHasTextures;
        return true;
    }

    void resize(int width, int height) override { _soft.resize(width, height); }

    bool present(ImDrawData* data, std::uint32_t clearArgb, FrameCapture* capture) override {
        _soft.render(data, clearArgb);
        if (_soft.width() <= 0 || _soft.height() <= 0) return false;
        // Copied before the window is touched, so the capture is filled even when GetDC then fails
        // and the result is false.
        if (capture) {
            capture->width = _soft.width();
            capture->height = _soft.height();
            capture->pixels.assign(_soft.pixels(), _soft.pixels() + size_t(_soft.width()) * size_t(_soft.height()));
        }
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = _soft.width();
        bi.bmiHeader.biHeight = -_soft.height();  // top-down
        bi.bmiHeader.biPlanes = 1;
        // At 32 bits a row needs no padding to GDI's 4-byte boundary: 3 pixels take exactly 12
        // bytes.
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        HDC dc = GetDC(_view);
        if (!dc) return false;
        SetDIBitsToDevice(dc, 0, 0, DWORD(_soft.width()), DWORD(_soft.height()), 0, 0, 0, UINT(_soft.height()),
                          _soft.pixels(), &bi, DIB_RGB_COLORS);
        ReleaseDC(_view, dc);
        return true;
    }

    void shutdown() override {
        _soft.destroyTextures();
        ImGuiIO& io = ImGui::GetIO();
        io.BackendRendererName = nullptr;
        io.BackendFlags &= ~(ImGuiBackendFlags_RendererHasVtxOffset | ImGuiBackendFlags_RendererHasTextures);
    }

private:
    HWND _view;
    SoftRenderer _soft;
};

}  // namespace

std::unique_ptr<Renderer> makeCpuRenderer(HWND view, int width, int height) {
    return std::make_unique<CpuRenderer>(view, width, height);
}

}  // namespace quelvar::engine
