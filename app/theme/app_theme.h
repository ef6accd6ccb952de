#pragma once
// The theme the screens are drawn with: a palette, the text font family and
// ImGui's own widget colours (fields, scroll bars, pop-ups, tooltips).
#include "theme/app_colors.h"

namespace quelvar {

struct AppThemeData {
    const AppColors* colors;
    bool isDark;
    // Text font family; the engine uses it when the system has it, else the
    // bundled Inter, and reaches every other script through its font chain.
    const char* fontFamily;
};

class AppTheme {
public:
    static AppThemeData getTheme(bool isDark) {
        return {&AppColors::forTheme(isDark), isDark, "Segoe UI"};
    }
    // Styles ImGui's widgets from `colors` (possibly blended mid-switch).
    // The palette and the style's sizes (padding, rounding, scrollbars,
    // spacing), given in logical pixels and scaled by `dpiScale` as the text is.
    static void apply(const AppColors& colors, float dpiScale);
};

}  // namespace quelvar
