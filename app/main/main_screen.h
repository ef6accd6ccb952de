#pragma once
// The main screen: the window shell (sidebar, top bar, the current page and
// the toast) around the dictation controller and the speech engine page.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "browser/browser_control.h"
#include "components/app_sidebar.h"
#include "components/app_top_bar.h"
#include "components/toast_overlay.h"
#include "theme/app_colors.h"
#include "views/page_host.h"

namespace quelvar {

class DictationController;
class HistoryDatabaseService;
class MainScreenState;
struct DashboardContext;

class MainScreen {
public:
    // `history` is the module's store; it outlives the screen.
    MainScreen(HistoryDatabaseService& history, bool isDark, std::function<void(bool)> onThemeChanged);
    ~MainScreen();

    void setDark(bool isDark) { _isDark = isDark; }
    void draw(const AppColors& colors);
    void dispose();

    AppPage currentPage() const { return _pages.currentPage(); }
    // Shows `message` as a toast; handed to the pages as onToast.
    void _triggerToast(const std::string& message);
    void _selectPage(AppPage page) { _pages.select(page); }

private:
    HistoryDatabaseService& _history;
    bool _isDark;
    std::function<void(bool)> _onThemeChanged;
    Loop& _loop;
    ToastState _toast;
    AppSidebar _sidebar;
    AppTopBar _topBar;
    PageHost _pages;
    bool _disposed = false;

    // The controller, the browser control and their start-up.
    std::unique_ptr<MainScreenState> _state;
    DictationController* _controller = nullptr;

    static std::unique_ptr<BrowserControl> _createBrowserControl();
    std::unique_ptr<Page> _buildCurrentPage(AppPage page);
    PageContext _pageContext();
    DashboardContext _dashboardContext();
    // Ctrl+F waits for the History page to be built.
    bool _focusSearchPending = false;
    void _handleShortcuts();
    // Where the start-up stands, for the Windows tests' probe file: the hotkeys, the engine page.
    std::string _hotkeysProbe() const;
    std::string _engineProbe() const;
    std::int64_t _historyCount() const;
    bool _isRecording() const;
    void _toggleRecording();
};

}  // namespace quelvar
