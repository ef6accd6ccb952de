#include "main/quelvar_app.h"

#include <algorithm>

#include "constants/app_storage.h"
#include "imgui.h"
#include "main/main_screen.h"

namespace quelvar {

namespace {
constexpr Millis kThemeSwitchMs = 200;
}

QuelvarApp::QuelvarApp() : _isDark(_loadThemeSync()) {
    _mainScreen = std::make_unique<MainScreen>(_isDark, [this](bool dark) { _setTheme(dark); });
    ui::setClearColor(StartPalette::forTheme(_isDark).background);
}

QuelvarApp::~QuelvarApp() = default;

bool QuelvarApp::_loadThemeSync() {
    try {
        auto value = AppStorage::readSettingValue("isDark");
        return value && value->is_boolean() && value->get<bool>();
    } catch (...) {
        return false;
    }
}

void QuelvarApp::_setTheme(bool isDark) {
    if (isDark != _isDark) _themeSwitchAt = Loop::hasCurrent() ? Loop::current().now() : -1;
    _isDark = isDark;
    _mainScreen->setDark(isDark);
    ui::requestFrame();
    try {
        AppStorage::writeSetting("isDark", isDark);
    } catch (...) {
    }
}

std::vector<QuelvarFontRequest> QuelvarApp::fonts() const {
    return {
        {QUELVAR_FONT_REGULAR, 14}, {QUELVAR_FONT_REGULAR, 13}, {QUELVAR_FONT_REGULAR, 15},
        {QUELVAR_FONT_REGULAR, 16}, {QUELVAR_FONT_MEDIUM, 14},  {QUELVAR_FONT_SEMIBOLD, 14},
        {QUELVAR_FONT_SEMIBOLD, 16}, {QUELVAR_FONT_SEMIBOLD, 20}, {QUELVAR_FONT_BOLD, 24},
        {QUELVAR_FONT_BOLD, 32},
    };
}

void QuelvarApp::draw() {
    StartPalette target = StartPalette::forTheme(_isDark);
    StartPalette colors = target;
    if (_themeSwitchAt >= 0 && Loop::hasCurrent()) {
        float t = float(Loop::current().now() - _themeSwitchAt) / float(kThemeSwitchMs);
        if (t < 1.0f) {
            colors = StartPalette::blend(StartPalette::forTheme(!_isDark), target, std::max(0.0f, t));
            ui::requestFrame();
        } else {
            _themeSwitchAt = -1;
        }
    }
    ui::setClearColor(colors.background);
    _mainScreen->draw(colors);
}

void QuelvarApp::dispose() {
    if (_mainScreen) _mainScreen->dispose();
}

}  // namespace quelvar
