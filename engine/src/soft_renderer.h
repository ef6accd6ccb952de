#pragma once
// Renders ImGui draw data on the CPU into a 32-bit BGRX frame (GDI's DIB
// layout), for places where Direct3D output does not reach the screen.
// Textures come from ImGui's texture requests: created, updated a rectangle
// at a time, destroyed; each is kept as RGBA texels.
#include <cstdint>
#include <memory>
#include <vector>

struct ImDrawData;
struct ImDrawVert;
struct ImTextureData;

namespace quelvar::engine {

class SoftRenderer {
public:
    ~SoftRenderer();

    // Carries out one texture request (ImTextureData::Status not OK).
    void updateTexture(ImTextureData* tex);
    // Destroys every texture this renderer made (shutdown).
    void destroyTextures();
    // Carries out the requests of a frame, then draws it.
    void render(ImDrawData* data, std::uint32_t clearArgb);
    void resize(int width, int height);

    const std::uint32_t* pixels() const { return _frame.data(); }
    int width() const { return _w; }
    int height() const { return _h; }
    std::size_t textureBytes() const;

    struct Texture {
        int w = 0, h = 0;
        std::vector<std::uint32_t> texels;  // IM_COL32 layout: R in the low byte
    };

private:
    void triangle(ImDrawVert a, ImDrawVert b, ImDrawVert c, const Texture* tex, int cx0, int cy0, int cx1, int cy1);

    std::vector<std::uint32_t> _frame;
    int _w = 0, _h = 0;
    std::vector<std::unique_ptr<Texture>> _textures;
};

}  // namespace quelvar::engine
