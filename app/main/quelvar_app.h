#pragma once
// The app root: holds the theme flag for the whole run and shows the main
// screen with it.
#include <memory>

#include "core/loop.h"
#include "components/ui_host.h"

namespace quelvar {

class HistoryDatabaseService;
class MainScreen;

class QuelvarApp : public ui::RootView {
public:
    // `history` is the module's store, opened by the module's entry.
    explicit QuelvarApp(HistoryDatabaseService& history);
    ~QuelvarApp() override;

    void draw() override;
    void dispose() override;
    std::vector<QuelvarFontRequest> fonts() const override;

    // The stored theme: true only when the settings file holds isDark: true.
    static bool _loadThemeSync();
    // Switches the theme (animated) and stores it.
    void _setTheme(bool isDark);

    bool isDark() const { return _isDark; }

private:
    bool _isDark;
    // Theme switch animation: 0 at the switch, 1 when done.
    Millis _themeSwitchAt = -1;
    std::unique_ptr<MainScreen> _mainScreen;
};

}  // namespace quelvar
