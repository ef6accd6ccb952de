#pragma once
// The system's fonts as the font chain sees them, with the FreeType faces
// opened from their bytes. Windows: system_fonts_win.cpp.
#include <memory>

#include "font_chain.h"
#include "font_faces.h"

namespace quelvar::engine {

class SystemFonts : public FontSystem {
public:
    virtual FontFaces& faces() = 0;
    // The installed fonts changed: forget families, coverage and faces.
    virtual void reload() = 0;
};

std::unique_ptr<SystemFonts> makeSystemFonts();

}  // namespace quelvar::engine
