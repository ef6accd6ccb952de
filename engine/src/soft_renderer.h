#pragma once
// Renders ImGui draw data on the CPU into a 32-bit BGRX frame (GDI's DIB
// layout), for places where Direct3D output does not reach the screen.
#include <cstdint>
#include <vector>

struct ImDrawData;
struct ImDrawVert;

namespace quelvar::engine {

class SoftRenderer {
public:
    // The font atlas as one alpha byte per texel (ImFontAtlas::GetTexDataAsAlpha8).
    void setFontAtlas(const unsigned char* alpha, int width, int height);
    void resize(int width, int height);
    void render(const ImDrawData* data, std::uint32_t clearArgb);

    const std::uint32_t* pixels() const { return _frame.data(); }
    int width() const { return _w; }
    int height() const { return _h; }

private:
    void triangle(ImDrawVert a, ImDrawVert b, ImDrawVert c, int cx0, int cy0, int cx1, int cy1);

    std::vector<std::uint32_t> _frame;
    int _w = 0, _h = 0;
    const unsigned char* _tex = nullptr;
    int _texW = 0, _texH = 0;
};

}  // namespace quelvar::engine
