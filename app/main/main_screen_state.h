#pragma once
// What the main screen starts and stops besides drawing: the speech engine's
// browser control, the dictation controller, the hotkeys, the floating bar's
// mirror of the dictation state, and the engine page's start-up. Kept apart
// from the screen's drawing so it runs in the native tests.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "browser/browser_control.h"
#include "browser/engine_recovery.h"
#include "core/task.h"
#include "services/dictation_controller.h"

namespace quelvar {

class MainScreenState {
public:
    // The toast the main window shows after a dictation was pasted.
    static constexpr const char* kPastedToast = "Auto-pasted into active app cursor!";
    static constexpr const char* kMicrophoneToast = "Quelvar can't use the microphone: see the dashboard";

    // Creates the controller on the given browser control (owned from here
    // on), registers the state mirror and starts _initApp() without waiting.
    explicit MainScreenState(std::unique_ptr<BrowserControl> webviewController,
                             DictationController::Options controllerOptions = {});
    ~MainScreenState();
    MainScreenState(const MainScreenState&) = delete;
    MainScreenState& operator=(const MainScreenState&) = delete;

    // The shell's toast (a log line until one is set) and redraw request.
    std::function<void(const std::string&)> onToast;
    std::function<void()> onRedraw;

    BrowserControl& webviewController() { return *_webviewController; }
    DictationController& dictationController() { return *_dictationController; }

    // The engine page's start-up result, for the dashboard.
    bool isWebviewReady = false;
    std::optional<std::string> webviewError;

    // Start-up: the floating bar's window and the tray preference, the
    // hotkeys, then the engine page.
    Task<void> _initApp();
    // Profile, browser control and the selected engine's page; run again by
    // the dashboard's retry and after the control was lost. Never fails: the
    // outcome is isWebviewReady and webviewError (not ready, no error while
    // it runs). A call while one runs does nothing.
    Task<void> _initWebView();
    // Before a start that follows an error: the engine's page started again
    // when it is not ready (or the start already running finished).
    Task<void> _ensureEngine();
    // The engine page stopped working: a dictation in progress is abandoned,
    // the engine is not ready, and it is started again, at most three times
    // a minute (after that the notice and its Retry show).
    void _onEngineLost(const std::string& why);
    // Mirrors the dictation state to the floating bar after every change.
    void _onDictationStateChanged();
    void _toast(const std::string& text);

    // Teardown in order: the mirror, the controller, the hotkeys, the browser
    // control. Safe to call twice.
    void dispose();
    bool mounted() const { return _mounted; }

    // The start-up task (for tests that wait on it).
    Task<void>& initTask() { return _initTask; }

private:
    std::unique_ptr<BrowserControl> _webviewController;
    std::unique_ptr<DictationController> _dictationController;
    DictationController::ListenerId _listenerId = 0;
    // The status at the last notice: the toast is for the change to pasted,
    // not for every notice while it lasts.
    DictationStatus _seenStatus = DictationStatus::idle;
    bool _seenMicrophoneProblem = false;
    BrowserSubscription _navigationSubscription;
    BrowserSubscription _lostSubscription;
    bool _webViewStarting = false;
    RecoveryBudget _restarts;
    Task<void> _initTask;
    Task<void> _browserDisposal;
    bool _mounted = true;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

    void _redraw();
};

}  // namespace quelvar
