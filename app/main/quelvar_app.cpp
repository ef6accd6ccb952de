#include "main/quelvar_app.h"

#include <algorithm>

#include "constants/app_settings.h"
#include "constants/app_storage.h"
#include "imgui.h"
#include "components/widgets.h"
#include "main/main_screen.h"
#include "components/access_widgets.h"
#include "components/accessibility.h"
#include "components/ui_host.h"
#include "components/ui_probe.h"
#include "theme/app_theme.h"

namespace quelvar {

namespace {
constexpr Millis kThemeSwitchMs = 200;
}

QuelvarApp::QuelvarApp(HistoryDatabaseService& history) : _isDark(_loadThemeSync()) {
    _mainScreen = std::make_unique<MainScreen>(history, _isDark, [this](bool dark) { _setTheme(dark); });
    ui::setClearColor(AppColors::forTheme(_isDark).background);
}

// Defined here because the header only declares MainScreen, and deleting it through the unique_ptr
// needs the full type.
QuelvarApp::~QuelvarApp() = default;

bool QuelvarApp::_loadThemeSync() { return AppSettings::read().isDark; }

void QuelvarApp::_setTheme(bool isDark) {
    if (isDark != _isDark) _themeSwitchAt = Loop::hasCurrent() ? Loop::current().now() : -1;
    _isDark = isDark;
    _mainScreen->setDark(isDark);
    ui::requestFrame();
    try {
        AppStorage::writeSetting(settingKeys::isDark, isDark);
    } catch (...) {
        // writeSetting has logged it; the theme still changes for this run.
    }
}

std::vector<QuelvarFontRequest> QuelvarApp::fonts() const {
    // The sizes the screens draw text and icons at (icons come with the regular weight).
    std::vector<QuelvarFontRequest> out;
    for (float size : {12, 13, 14, 15, 16, 18, 20, 22, 32}) out.push_back({QUELVAR_FONT_REGULAR, size});
    for (float size : {13, 14}) out.push_back({QUELVAR_FONT_MEDIUM, size});
    for (float size : {12, 13, 14, 16, 18}) out.push_back({QUELVAR_FONT_SEMIBOLD, size});
    for (float size : {12, 17, 22, 24}) out.push_back({QUELVAR_FONT_BOLD, size});
    return out;
}

void QuelvarApp::draw() {
    // Controls are recorded only while a client listens or the tests probe.
    ui::AccessRegistry& access = ui::accessRegistry();
    const bool listening = ui::accessListening();
    access.beginFrame(listening, ui::probesWanted());
    const AppColors& target = *AppTheme::getTheme(_isDark).colors;
    AppColors colors = target;
    if (_themeSwitchAt >= 0 && Loop::hasCurrent()) {
        float t = float(Loop::current().now() - _themeSwitchAt) / float(kThemeSwitchMs);
        if (t < 1.0f) {
            colors = AppColors::blend(AppColors::forTheme(!_isDark), target, std::max(0.0f, t));
            ui::requestFrame();
        } else {
            _themeSwitchAt = -1;
        }
    }
    ui::setClearColor(colors.background);
    AppTheme::apply(colors, ui::dpiScale());
    _mainScreen->draw(colors);
    ImVec2 focusMin, focusMax;
    if (ui::drawFocusRing(colors.accent, &focusMin, &focusMax)) ui::probe("focus", focusMin, focusMax);
    access.endFrame();
    if (listening) ui::accessPublish(access.nodes());
    if (ui::probesWanted()) ui::flushProbes(access.probeLines());
}

void QuelvarApp::dispose() {
    if (_mainScreen) _mainScreen->dispose();
}

}  // namespace quelvar
