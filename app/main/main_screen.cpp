/*
 * Builds the window's contents and ties them to the dictation state behind them. The constructor
 * creates that state on a browser control, and the pages reach it through context structs filled
 * in when a page is built. Each frame handles the shortcuts, then draws the sidebar, the top bar,
 * the current page and the toast, reading the state afresh. When the start-up fails the controller
 * pointer stays null, and the small query methods answer with defaults so that the window can
 * still be drawn.
 */
#include "main/main_screen.h"

#include "components/access_widgets.h"
#include "components/keyboard_shortcuts.h"
#include "components/widgets.h"
#include "browser/browser_factory.h"
#include "browser/devtools_port_library.h"
#include "core/debug_log.h"
#include "main/main_screen_state.h"
#include "components/ui_host.h"
#include "components/ui_probe.h"
#include "views/dashboard_view.h"
#include "views/history_view.h"
#include "views/about_view.h"
#include "views/settings_view.h"
#include "views/statistics_view.h"
#include "services/hotkey_service.h"

namespace quelvar {

std::unique_ptr<BrowserControl> MainScreen::_createBrowserControl() {
    // Available to the test suites' switch only (browser/port_transport.h).
    installDevToolsPortTransport();
    return createBrowserControl(Loop::current(), ui::viewWindow());
}

MainScreen::MainScreen(HistoryDatabaseService& history, bool isDark, std::function<void(bool)> onThemeChanged)
    : _history(history),
      _isDark(isDark),
      _onThemeChanged(std::move(onThemeChanged)),
      _loop(Loop::current()),
      _toast(_loop),
      _sidebar(_loop),
      _topBar(_loop),
      _pages([this](AppPage page) { return _buildCurrentPage(page); }) {
    // In this order: the engine page's browser control, then the controller
    // on it and on the store (MainScreenState), which starts the floating
    // bar's and tray's clients, the hotkeys and the engine page.
    try {
        _state = std::make_unique<MainScreenState>(_createBrowserControl(), _history);
        // Set only after the state's constructor has returned. That constructor already begins the
        // start-up, and the state tests both callbacks before calling them, so whatever it reports
        // until then is skipped.
        _state->onToast = [this](const std::string& m) { _triggerToast(m); };
        _state->onRedraw = [this] {
            ui::requestFrame();
            // A hidden window draws no frame: the start-up's probes are written without one.
            if (ui::probesWanted()) {
                ui::probeBetweenFrames("app.hotkeys", _hotkeysProbe());
                ui::probeBetweenFrames("app.engine", _engineProbe());
            }
        };
        // Borrowed from _state, which owns it. Being the last step of the try block, it stays null
        // if anything before it throws.
        _controller = &_state->dictationController();
    } catch (const std::exception& e) {
        debugLog(std::string("[MainScreen] start-up failed: ") + e.what());
    }
}

std::string MainScreen::_hotkeysProbe() const { return HotkeyService::running() ? "started" : "stopped"; }

std::string MainScreen::_engineProbe() const {
    const EngineState engine = _state ? _state->engineState() : EngineState::ready;
    return engine == EngineState::ready ? "ready" : engineFailed(engine) ? "failed" : "starting";
}

MainScreen::~MainScreen() { dispose(); }

// Runs once, from the owner or from the destructor. The pages go first because their contexts hold
// plain pointers to the controller and the state; _state is only disposed here and not released,
// so those pointers stay valid until the screen itself is destroyed.
void MainScreen::dispose() {
    if (_disposed) return;
    _disposed = true;
    _toast.dispose();
    _pages.clear();
    if (_state) _state->dispose();
}

void MainScreen::_triggerToast(const std::string& message) {
    if (_disposed) return;
    _toast.trigger(message);
}

PageContext MainScreen::_pageContext() {
    PageContext ctx;
    ctx.controller = _controller;
    ctx.history = &_history;
    ctx.onToast = [this](const std::string& m) { _triggerToast(m); };
    ctx.loop = &_loop;
    return ctx;
}

DashboardContext MainScreen::_dashboardContext() {
    DashboardContext ctx;
    ctx.onViewAll = [this] { _selectPage(AppPage::history); };
    if (_state) {
        MainScreenState* state = _state.get();
        ctx.browser = &state->webviewController();
        // The written return type matters: a deduced one would copy the status, while this hands
        // out the state's own object, current at each call.
        ctx.engineStatus = [state]() -> const EngineStatus& { return state->engineStatus(); };
        // Harmless to press twice: _initWebView returns at once while a start is under way or
        // after the session has ended.
        ctx.onRetry = [state] { state->_initWebView().unawaited("MainScreen", "starting the engine page again"); };
    }
    return ctx;
}

std::unique_ptr<Page> MainScreen::_buildCurrentPage(AppPage page) {
    switch (page) {
    case AppPage::dashboard: return std::make_unique<DashboardView>(_pageContext(), _dashboardContext());
    case AppPage::history: return std::make_unique<HistoryView>(_pageContext());
    case AppPage::statistics: return std::make_unique<StatisticsView>(_pageContext());
    case AppPage::settings: {
        SettingsViewState::Options options;
        // The file dialogs belong to the main window.
        options.dialogOwner = reinterpret_cast<std::uintptr_t>(ui::viewWindow());
        return std::make_unique<SettingsView>(_pageContext(), ThemeChoice{_isDark, _onThemeChanged},
                                              std::move(options));
    }
    case AppPage::about: return std::make_unique<AboutView>(_pageContext());
    }
    // Reached only for a value outside the enumeration; draw() tests for a missing page.
    return nullptr;
}

std::int64_t MainScreen::_historyCount() const { return _controller ? _controller->totalCount() : 0; }
bool MainScreen::_isRecording() const {
    return _controller && _controller->status() == DictationStatus::recording;
}
void MainScreen::_toggleRecording() {
    if (_controller) _controller->toggleRecording().unawaited("MainScreen", "the microphone button's dictation");
}

void MainScreen::_handleShortcuts() {
    struct Key {
        ImGuiKey key;
        char cap;
    };
    static constexpr Key kKeys[] = {{ImGuiKey_F, 'F'}, {ImGuiKey_1, '1'}, {ImGuiKey_2, '2'},
                                    {ImGuiKey_3, '3'}, {ImGuiKey_4, '4'}, {ImGuiKey_5, '5'}};
    const ImGuiIO& io = ImGui::GetIO();
    for (const Key& k : kKeys) {
        // false turns key repeat off, so a key held down acts once.
        if (!ImGui::IsKeyPressed(k.key, false)) continue;
        const ShortcutAction action = shortcutFor({io.KeyCtrl, io.KeyShift, io.KeyAlt}, k.cap);
        if (action.kind == ShortcutAction::Kind::none) continue;
        _selectPage(action.page);
        // Assigned, not added up: a page shortcut withdraws a search focus still pending. If two
        // shortcuts arrive in one frame, the later one in kKeys decides.
        _focusSearchPending = action.kind == ShortcutAction::Kind::focusSearch;
    }
}

void MainScreen::draw(const AppColors& c) {
    using namespace ui;
    _handleShortcuts();
    ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, colVec(c.background));
    ImGui::Begin("##root", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
    // Begin has already taken the background colour, so it is removed here, before the child
    // windows could inherit it.
    ImGui::PopStyleColor();

    _sidebar.draw(_pages.currentPage(), _historyCount(), [this](AppPage p) { _selectPage(p); }, c, vp->Size.y);

    const float left = vp->Pos.x + px(AppSidebar::kWidth);
    // What the sidebar leaves: for a viewport at x 100 that is 1200 wide and a sidebar of 240
    // pixels, left is 340 and width 960.
    const float width = vp->Pos.x + vp->Size.x - left;
    const EngineState engine = _state ? _state->engineState() : EngineState::ready;
    _topBar.draw(_pages.currentPage(), _isRecording(), [this] { _toggleRecording(); }, c, left, vp->Pos.y, width,
                 engine);
    // Where the start-up stands, for the Windows tests' probe file (nothing
    // is drawn): the hotkeys running, and the engine page.
    probeValue("app.hotkeys", _hotkeysProbe());
    probeValue("app.engine", _engineProbe());

    const float top = vp->Pos.y + px(AppTopBar::kHeight);
    PageArea area{left, top, width, vp->Pos.y + vp->Size.y - top};
    if (Page* page = _pages.page()) {
        if (_focusSearchPending) {
            // Cleared before the call so that one shortcut focuses once. Without a page the flag
            // stays set for a later frame.
            _focusSearchPending = false;
            page->focusSearch();
        }
        ImGui::SetCursorScreenPos(ImVec2(area.x, area.y));
        ImGui::BeginChild("##page", ImVec2(area.width, area.height), ImGuiChildFlags_NavFlattened,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                              ImGuiWindowFlags_NoBackground);
        accessBegin("##view", QUELVAR_ACCESS_PANE, pageTitle(_pages.currentPage()).title, ImVec2(area.x, area.y),
                    ImVec2(area.x + area.width, area.y + area.height));
        page->draw(c, area);
        accessEnd();
        // ImGui requires EndChild whatever BeginChild returned, which is why its result is not
        // tested.
        ImGui::EndChild();
    }
    ImGui::End();

    // Called after the root window has ended and outside the page test, so a toast shows without a
    // page too.
    drawToastOverlay(_toast, c);
}

}  // namespace quelvar
