#pragma once
// What the main screen starts and stops besides drawing: the speech engine's
// browser control, the dictation controller (which drives the floating bar
// itself), the hotkeys, the toasts that follow the dictation state, and the
// engine page's start-up. Kept apart from the screen's drawing so it runs in
// the native tests.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "browser/browser_control.h"
#include "browser/engine_recovery.h"
#include "components/app_page.h"
#include "constants/app_settings.h"
#include "core/lifetime.h"
#include "core/task.h"
#include "platform/host_commands.h"
#include "platform/system_events.h"
#include "services/cancel_key.h"
#include "services/dictation_controller.h"

namespace quelvar {

class MainScreenState {
public:
    // The toast the main window shows after a dictation was pasted.
    static constexpr const char* kPastedToast = "Auto-pasted into active app cursor!";
    static constexpr const char* kMicrophoneToast = "Quelvar can't use the microphone: see the dashboard";
    // The engine page's answer to this, after the user came back, tells it
    // still works.
    static constexpr const char* kPageCheckScript = "document.readyState";
    static constexpr Millis kPageCheckMs = 5000;
    // The dashboard's notice once the session ended and the engine closed.
    static constexpr const char* kSessionEndedNotice = "Windows is ending the session; the speech engine was closed.";
    // At the end of the session, how long the running dictation's text is
    // waited for (it is then stored without a paste) before the history and
    // the browser close.
    static constexpr Millis kEndSessionTextWaitMs = 4000;

    // Creates the controller on the given browser control (owned from here
    // on) and store (not owned; it outlives the screen), registers the state
    // listener and starts _initApp() without waiting.
    MainScreenState(std::unique_ptr<BrowserControl> webviewController, HistoryDatabaseService& history,
                    DictationController::Options controllerOptions = {});
    ~MainScreenState();
    MainScreenState(const MainScreenState&) = delete;
    MainScreenState& operator=(const MainScreenState&) = delete;

    // The shell's toast (a log line until one is set) and redraw request.
    std::function<void(const std::string&)> onToast;
    std::function<void()> onRedraw;

    BrowserControl& webviewController() { return *_webviewController; }
    DictationController& dictationController() { return *_dictationController; }

    // The speech engine's state with its cause: the one value every place
    // shows (the top bar, the dashboard's chip, hero and voice card, the
    // tray's tooltip, the controller's start). Changed by _setEngine alone.
    const EngineStatus& engineStatus() const { return _engine; }
    EngineState engineState() const { return _engine.state; }
    // The page's health is read after every completed navigation (the
    // first load, Retry, an engine switch, a reload): ready; sign in needed;
    // voice input not found; or not loaded. A page that is still building
    // itself is read again every second for a few seconds before it counts
    // as failed.
    static constexpr Millis kHealthRetryMs = 1000;
    static constexpr int kHealthAttempts = 8;
    Task<void> _checkEngineHealth();

    // Start-up: the floating bar's window and the tray preference, the
    // hotkeys, then the engine page.
    Task<void> _initApp();
    // The dashboard's Retry: the engine started again (_startEngine) unless
    // a start runs or the session ended.
    Task<void> _initWebView();
    // Before a start that follows an error: the engine's page started again
    // when it is not ready (or the start already running finished).
    Task<void> _ensureEngine();
    // The engine page stopped working: a dictation in progress is abandoned,
    // the engine is not ready, and it is started again, at most three times
    // a minute (after that the notice and its Retry show).
    void _onEngineLost(const std::string& why);
    // After every change of the dictation state: the pasted toast, the
    // microphone notice (the window comes forward) and a redraw. The
    // floating bar is the controller's.
    void _onDictationStateChanged();
    void _toast(const std::string& text);
    // The session locked, switched to another user or the machine suspends:
    // a dictation ends without a paste. Back again: the hotkeys start from
    // a clean gesture and the engine page is checked.
    void _onSessionEvent(platform::SessionEvent event);
    // After the user came back: a page that does not answer (or failed its
    // load) is started again through the recovery of _onEngineLost.
    Task<void> _checkEngineAfterAway();
    // The session ends (Windows waits for this before it may end the
    // process): no new dictation, a running one ends without a paste and its
    // text is waited for (at most kEndSessionTextWaitMs) and stored, every
    // stored dictation is written and the database closed, the browser
    // closed. The engine stays closed.
    Task<void> _onEndSession();
    bool sessionEnded() const { return _sessionEnding; }

    // Teardown in order: the state listener, the controller, the hotkeys, the browser
    // control. Safe to call twice.
    void dispose();
    bool mounted() const { return _mounted; }

    // The start-up task (for tests that wait on it).
    Task<void>& initTask() { return _initTask; }

private:
    std::unique_ptr<BrowserControl> _webviewController;
    std::unique_ptr<DictationController> _dictationController;
    std::unique_ptr<CancelKey> _cancelKey;  // Esc while a dictation runs
    DictationController::ListenerId _listenerId = 0;
    // The status at the last notice: the toast is for the change to pasted,
    // not for every notice while it lasts.
    DictationStatus _seenStatus = DictationStatus::idle;
    bool _seenMicrophoneProblem = false;
    // The dictation whose failure was told last, and the late texts told.
    std::uint64_t _seenFailure = 0;
    std::uint64_t _seenLateTexts = 0;
    std::uint64_t _seenMicrophoneFallbacks = 0;
    BrowserSubscription _navigationSubscription;
    BrowserSubscription _lostSubscription;
    RecoveryBudget _restarts;
    Task<void> _initTask;
    Task<void> _browserDisposal;
    bool _mounted = true;
    HistoryDatabaseService& _history;
    std::unique_ptr<platform::SystemEventWatch> _systemEvents;
    bool _checkingEngine = false;
    // The engine's state; starting until the first start-up ended.
    EngineStatus _engine;
    // The one way the state changes: the log line (when it changed), the
    // host's tooltip and the redraw. Nothing once the screen went.
    void _setEngine(EngineState state, std::string cause = {});
    // Profile, browser control and the selected engine's page: starting,
    // then the page's last health, or unavailable with the error. Never
    // fails. Run by the start-up, Retry and after the browser was lost.
    Task<void> _startEngine();
    // What the last health check found (a page started again shows it until
    // its own check), and the check that may still set it.
    EngineState _lastHealth = EngineState::ready;
    std::uint64_t _healthCheck = 0;
    void _onNavigationCompleted();
    // Loop time of the last check: the events of one return come in a burst
    // (both resume messages, then the unlock), which makes one check.
    std::optional<Millis> _engineCheckedAt;
    bool _sessionEnding = false;
    SettingsObservers::Id _settingsObserver = 0;
    // The tray menu's "Paste Last Dictation" arrives here.
    std::unique_ptr<platform::HostCommandWindow> _hostCommands;

    // Every change of mind also goes to the tray icon's tooltip: the state
    // the host was last told, posted again at the next change when the post
    // failed.
    std::optional<EngineState> _toldEngineState;
    void _tellEngineState();
    // The redraw request, after the engine's state went to the host.
    void _redraw();
    // "Paste Last Dictation", from its shortcut or the tray.
    void _pasteLastDictation();

    // Ends this screen's coroutines and callbacks: the last member, so it
    // ends first and their frames see every other member still there.
    Lifetime _lifetime;
};

}  // namespace quelvar
