#pragma once
// The main screen. For now a start page that shows the product name and the
// theme's colours; the shell and its pages take its place.
#include <cstdint>
#include <functional>

namespace quelvar {

// The few theme colours the start page uses (0xAARRGGBB).
struct StartPalette {
    std::uint32_t background, surface, border, textPrimary, textMuted, accent, success, info, danger, onInverse;
    static StartPalette forTheme(bool isDark);
    static StartPalette blend(const StartPalette& from, const StartPalette& to, float t);
};

class MainScreen {
public:
    MainScreen(bool isDark, std::function<void(bool)> onThemeChanged)
        : _isDark(isDark), _onThemeChanged(std::move(onThemeChanged)) {}

    void setDark(bool isDark) { _isDark = isDark; }
    void draw(const StartPalette& colors);
    void dispose() {}

private:
    bool _isDark;
    std::function<void(bool)> _onThemeChanged;
};

}  // namespace quelvar
