#pragma once
// The theme the screens are drawn with: a palette and ImGui's own widget
// colours (fields, scroll bars, pop-ups, tooltips). The text font is the UI
// engine's: Segoe UI where the system has it, else the bundled Inter, with
// every other script through its font chain; the module asks only for
// weights and sizes (QuelvarApp::fonts).
#include "theme/app_colors.h"

namespace quelvar {

// The palette carries its theme (AppColors::isDark).
struct AppThemeData {
    const AppColors* colors;
};

class AppTheme {
public:
    static AppThemeData getTheme(bool isDark) {
        return {&AppColors::forTheme(isDark)};
    }
    // Styles ImGui's widgets from `colors` (possibly blended mid-switch).
    // The palette and the style's sizes (padding, rounding, scrollbars,
    // spacing), given in logical pixels and scaled by `dpiScale` as the text is.
    static void apply(const AppColors& colors, float dpiScale);
};

}  // namespace quelvar
