#pragma once
// The engine's one output interface: how a frame of ImGui draw data reaches
// the view. Two implementations:
//   - Direct3D 11 with a DXGI swap chain on the view (Windows);
//   - the CPU rasteriser, whose frame is put into the view with GDI (Wine,
//     where Direct3D output of a re-parented child view never reaches the
//     screen; see docs/architecture.md).
// Both take ImGui's texture requests (create, update a rectangle, destroy)
// from the draw data of each frame, so glyphs loaded on demand reach them.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

struct ImDrawData;

namespace quelvar::engine {

// A frame read back from the output: top-down 32-bit BGRX rows.
struct FrameCapture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

class Renderer {
public:
    virtual ~Renderer() = default;
    // Name for ImGui's io.BackendRendererName and the log.
    virtual const char* name() const = 0;
    // Binds to the current ImGui context (sets the backend flags). False when
    // the output cannot be made; the view then stays empty.
    virtual bool init() = 0;
    // Called before ImGui::NewFrame.
    virtual void newFrame() {}
    // The view's client size changed.
    virtual void resize(int width, int height) = 0;
    // Handles the frame's texture requests, draws it over `clearArgb`
    // (0xAARRGGBB) and shows it in the view; with `capture`, also reads the
    // drawn frame back into it. False when nothing could be shown.
    virtual bool present(ImDrawData* data, std::uint32_t clearArgb, FrameCapture* capture) = 0;
    // Releases every texture and device object, while the ImGui context
    // still exists.
    virtual void shutdown() = 0;

    // The last frame found the window hidden (nothing of it can be seen).
    virtual bool occluded() const { return false; }
    // While hidden: a cheap test of the output, without drawing. True while
    // the window is still hidden.
    virtual bool stillOccluded() { return false; }
    // The device is gone and could not be made again yet.
    virtual bool lost() const { return false; }
    // How often the device was lost and made anew.
    virtual unsigned deviceResets() const { return 0; }
    // Test seam: results reported instead of the next Present calls' own,
    // in order (the real Present still runs).
    virtual void fakePresentResults(const std::vector<std::int32_t>&) {}
};

std::unique_ptr<Renderer> makeCpuRenderer(HWND view, int width, int height);
std::unique_ptr<Renderer> makeD3D11Renderer(HWND view, int width, int height);

}  // namespace quelvar::engine
