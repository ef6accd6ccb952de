#include "main/main_screen_state.h"

#include "constants/app_storage.h"
#include "core/debug_log.h"
#include "models/speech_engine.h"
#include "platform/stack_trace.h"
#include "wide_text.h"
#include "services/history/history_database_service.h"
#include "services/hotkey_service.h"
#include "services/paste_last_service.h"
#include "services/sound_service.h"
#include "services/engine_state_service.h"
#include "services/hud_service.h"
#include "services/paste_service.h"
#include "services/startup_service.h"
#include "services/tray_service.h"
#include "services/window_helper.h"

namespace quelvar {

MainScreenState::MainScreenState(std::unique_ptr<BrowserControl> webviewController, HistoryDatabaseService& history,
                                 DictationController::Options controllerOptions)
    : _webviewController(std::move(webviewController)), _history(history) {
    if (!controllerOptions.engineProblem) {
        // A start while the check fails ends at once with its cause; the
        // page is read again, so a page that came right meanwhile works at
        // the next press.
        // Once the screen went it finds nothing (none).
        controllerOptions.engineProblem = _lifetime.bind([this]() -> DictationCause {
            if (!enginePageUp(_engine.state)) return DictationCause::none;
            DictationCause cause = DictationCause::none;
            switch (_engine.state) {
                case EngineState::signInNeeded: cause = DictationCause::signInNeeded; break;
                // Not from the check alone: the start clicks the page's consent
                // dialog first, which may be what hid the button; a start
                // whose click finds nothing ends with the same cause.
                case EngineState::voiceInputMissing: break;
                case EngineState::lost: cause = DictationCause::pageNotLoaded; break;
                default: break;
            }
            if (cause != DictationCause::none) _checkEngineHealth().unawaited("MainScreen", "the engine's health check");
            return cause;
        });
    }
    if (!controllerOptions.reconnect) controllerOptions.reconnect = _lifetime.bind([this] { return _ensureEngine(); });
    _dictationController =
        std::make_unique<DictationController>(*_webviewController, _history, std::move(controllerOptions));
    _listenerId = _dictationController->addListener([this] { _onDictationStateChanged(); });
    _cancelKey = std::make_unique<CancelKey>(*_dictationController);
    _lostSubscription = _webviewController->onLost([this](const std::string& why) { _onEngineLost(why); });
    // The services that keep a setting in memory follow the file.
    _settingsObserver = SettingsObservers::add([](const AppSettings& settings) {
        HudService::onSettingsChanged(settings);
        PasteService::onSettingsChanged(settings);
        HotkeyService::onSettingsChanged(settings);
        SoundService::onSettingsChanged(settings);
        StartupService::onSettingsChanged(settings);
        TrayService::onSettingsChanged(settings);
        applyDebugLogSetting(settings);
    });
    if (Loop::hasCurrent()) {
        platform::SystemEventWatch::Handlers handlers;
        handlers.onSessionEvent = [this](platform::SessionEvent event) { _onSessionEvent(event); };
        handlers.onEndSession = [this] { return _onEndSession(); };
        _systemEvents = std::make_unique<platform::SystemEventWatch>(Loop::current(), std::move(handlers));
    }
    _initTask = _initApp();
}

void MainScreenState::_onSessionEvent(platform::SessionEvent event) {
    if (!_mounted || _sessionEnding) return;
    AppStorage::log(std::string("[MainScreen] Session ") + platform::describe(event));
    // Keys pressed meanwhile (the password, a Caps Lock on the lock screen)
    // start nothing, and a hold or hands-free gesture of before is over.
    HotkeyService::restartGesturesAfterAway();
    SoundService::setAway(platform::leavesDesktop(event));
    if (platform::leavesDesktop(event)) {
        if (_dictationController->inProgress()) {
            AppStorage::log("[MainScreen] The dictation in progress ends without a paste");
            _dictationController->endWithoutPaste().unawaited("MainScreen", "ending the dictation without a paste");
        }
        return;
    }
    _checkEngineAfterAway().unawaited("MainScreen", "checking the engine page after the user came back");
}

namespace {

// Waits for `task` at most `boundMs` on `loop`; false when it did not end in
// time or failed. The task itself goes on (its owner bounds it).
template <typename T>
Task<bool> endsWithin(Task<T> task, Millis boundMs, Loop& loop) {
    for (Millis waited = 0; !task.isReady() && waited < boundMs; waited += 100) co_await delay(100, loop);
    co_return task.isReady() && !task.failed();
}

}  // namespace

Task<void> MainScreenState::_checkEngineAfterAway() {
    // Starting (or failed, with its notice and Retry): nothing to check.
    if (_checkingEngine || !enginePageUp(_engine.state)) co_return;
    const Millis now = Loop::current().now();
    if (_engineCheckedAt && now - *_engineCheckedAt < kPageCheckMs) co_return;
    _engineCheckedAt = now;
    _checkingEngine = true;
    // Also when the screen goes meanwhile: the frame ends before its members.
    struct Checking {
        MainScreenState* self;
        ~Checking() { self->_checkingEngine = false; }
    } checking{this};
    std::string why;
    if (!_webviewController->lastNavigationSucceeded()) {
        why = "its page did not load";
    } else {
        Task<Json> answer = _webviewController->executeScript(kPageCheckScript);
        const bool answered = co_await _lifetime.guard(endsWithin(answer, kPageCheckMs, Loop::current()));
        if (answered && answer.get().is_string()) {
            AppStorage::log("[MainScreen] The speech engine answers after the session came back");
            co_return;
        }
        why = answered ? "its page gave no answer" : "its page did not answer within " +
                                                          std::to_string(kPageCheckMs / 1000) + " s";
    }
    // Lost while it was checked: already being started again.
    if (!enginePageUp(_engine.state) || _sessionEnding) co_return;
    _onEngineLost(why + " after the session came back");
}

Task<void> MainScreenState::_onEndSession() {
    if (!_mounted || _sessionEnding) co_return;
    _sessionEnding = true;
    AppStorage::log("[MainScreen] Windows is ending the session: closing the history and the speech engine");
    // Nothing new starts; what runs ends without a paste.
    HotkeyService::stop();
    co_await _lifetime.guard(_dictationController->endWithoutPaste());
    // The page's text for it still comes (its stop ran): stored, not pasted.
    Loop& loop = Loop::current();
    const Millis waitUntil = loop.now() + kEndSessionTextWaitMs;
    while (_dictationController->awaitingStoredOnlyText() && loop.now() < waitUntil)
        co_await _lifetime.guard(delay(50, loop));
    if (_dictationController->awaitingStoredOnlyText())
        AppStorage::log("[MainScreen] The running dictation's text did not come before the session ended");
    _setEngine(EngineState::unavailable, kSessionEndedNotice);
    // Every dictation stored so far is written, then the database closes.
    try {
        co_await _lifetime.guard(_history.close());
        AppStorage::log("[MainScreen] History database closed");
    } catch (...) {
        AppStorage::log("[MainScreen] History database close failed: " + describeError(std::current_exception()));
    }
    // The browser closes: its process ends, with the profile written.
    try {
        Task<void> closing = _webviewController->dispose();
        _browserDisposal = closing;
        co_await _lifetime.guard(std::move(closing));
        AppStorage::log("[MainScreen] Speech engine closed");
    } catch (...) {
        AppStorage::log("[MainScreen] Speech engine close failed: " + describeError(std::current_exception()));
    }
}

void MainScreenState::_onEngineLost(const std::string& why) {
    if (!_mounted || _sessionEnding) return;
    AppStorage::log("[MainScreen] The speech engine stopped: " + why);
    // Started again at once, but not in a loop: a browser that keeps dying
    // shows the notice and waits for the user's Retry.
    const bool startRunning = _engine.state == EngineState::starting;
    const bool again = _restarts.take(Loop::current().now());
    if (again) _setEngine(EngineState::starting, "started again: " + why);
    else _setEngine(EngineState::unavailable, "The speech engine stopped (" + why + ").");
    // A dictation the engine was running ends here: the bar goes, nothing
    // is pasted, and the next one starts on the page made anew.
    if (_dictationController->inProgress()) {
        AppStorage::log("[MainScreen] The dictation in progress is abandoned");
        _dictationController->cancelRecording().unawaited("MainScreen", "cancelling the dictation");
    }
    if (again && !startRunning) _startEngine().unawaited("MainScreen", "starting the engine page again");
}

Task<void> MainScreenState::_ensureEngine() {
    if (enginePageUp(_engine.state)) co_return;
    if (_engine.state != EngineState::starting) {
        co_await _lifetime.guard(_initWebView());
        co_return;
    }
    // A start already running: its outcome.
    Loop& loop = Loop::current();
    for (int i = 0; i < 1800 && _engine.state == EngineState::starting; ++i) co_await _lifetime.guard(delay(100, loop));
}

MainScreenState::~MainScreenState() {
    dispose();
    _dictationController.reset();
    // A browser still closing is released once it has closed.
    if (_webviewController && _browserDisposal.valid() && !_browserDisposal.isReady() && Loop::hasCurrent()) {
        BrowserControl* browser = _webviewController.release();
        Loop* loop = &Loop::current();
        _browserDisposal.onDone([browser, loop] { loop->post([browser] { delete browser; }); });
    }
}

void MainScreenState::_redraw() {
    if (!_mounted) return;
    _tellEngineState();
    if (onRedraw) onRedraw();
}

void MainScreenState::_setEngine(EngineState state, std::string cause) {
    if (!_mounted) return;
    if (state != _engine.state || cause != _engine.cause) {
        AppStorage::log(std::string("[MainScreen] Engine: ") + engineStateName(state) +
                        (cause.empty() ? "" : " (" + cause + ")"));
        _engine = {state, std::move(cause)};
    }
    _redraw();
}

void MainScreenState::_tellEngineState() {
    const EngineState state = _engine.state;
    if (_toldEngineState == state) return;
    if (EngineStateService::tellHost(state)) _toldEngineState = state;
}

Task<void> MainScreenState::_initApp() {
    // The floating bar's window and the host's close-to-tray preference.
    try {
        const platform::WindowHandle hwnd = WindowHelper::getActiveHwnd();
        if (hwnd != 0) HudService::setHwnd(hwnd);
        TrayService::setKeepInTray(TrayService::getKeepInTray());
    } catch (...) {
        debugLog("[MainScreen] Floating bar and tray set-up skipped: " + describeError(std::current_exception()));
    }

    // The hotkeys drive the controller for as long as this screen lives.
    try {
        AppStorage::log("Torva _initApp: Step 1 - init hotkey");
        DictationController* controller = _dictationController.get();
        auto onStart = _lifetime.bind([controller] {
            if (!controller->listeningOrStarting())
                controller->startRecording().unawaited("Hotkeys", "starting a dictation");
        });
        auto onStop = _lifetime.bind([controller] {
            if (controller->listeningOrStarting())
                controller->stopRecordingAndTranscribe().unawaited("Hotkeys", "ending a dictation");
        });
        auto onToggle = _lifetime.bind(
            [controller] { controller->toggleRecording().unawaited("Hotkeys", "a dictation by F8"); });
        auto onNotice = _lifetime.bind([this](const std::string& text) { _toast(text); });
        // A hold that turned into a combination (Right Ctrl+C): nothing of
        // it is dictated.
        auto onCancel = _lifetime.bind([controller] {
            if (controller->status() == DictationStatus::recording)
                controller->cancelRecording().unawaited("Hotkeys", "cancelling a dictation");
        });
        auto onPasteLast = _lifetime.bind([this] { _pasteLastDictation(); });
        co_await _lifetime.guard(HotkeyService::init(onStart, onStop, onToggle, onNotice, onCancel, onPasteLast));
        AppStorage::log("Torva _initApp: Step 2 - hotkey initialized");
    } catch (...) {
        AppStorage::log("Torva _initApp: hotkey failed: " + describeError(std::current_exception()));
    }
    _redraw();  // the probe file tells the tests the hotkeys' state

    try {
        _hostCommands = std::make_unique<platform::HostCommandWindow>(platform::HostCommandWindow::Handlers{
            _lifetime.bind([this] { _pasteLastDictation(); })});
    } catch (...) {
        debugLog("[MainScreen] The tray's commands are not received: " + describeError(std::current_exception()));
    }

    co_await _lifetime.guard(_startEngine());
}

void MainScreenState::_pasteLastDictation() {
    DictationController* controller = _dictationController.get();
    // Once the screen went: no text, and not idle.
    PasteLastService::Source source{_lifetime.bind([controller]() -> std::optional<std::string> {
                                        if (controller->history().empty()) return std::nullopt;
                                        return controller->history().front().text();
                                    }),
                                    _lifetime.bind([controller] {
                                        const DictationStatus status = controller->status();
                                        return status != DictationStatus::recording &&
                                               status != DictationStatus::transcribing;
                                    })};
    PasteLastService::pasteNewest(std::move(source)).unawaited("MainScreen", "pasting the last dictation");
}

Task<void> MainScreenState::_initWebView() {
    // A start under way, or the session ended (the engine stays closed).
    if (_engine.state == EngineState::starting || _sessionEnding) co_return;
    co_await _lifetime.guard(_startEngine());
}

Task<void> MainScreenState::_startEngine() {
    if (_sessionEnding) co_return;
    BrowserControl* browser = _webviewController.get();
    std::exception_ptr failure;
    // While it starts the engine is not ready, whatever it was before.
    if (_engine.state != EngineState::starting) _setEngine(EngineState::starting);
    try {
        AppStorage::log("Torva _initApp: Step 3 - checking WebView2 version");
        const std::optional<std::string> version = co_await _lifetime.guard(browser->runtimeVersion());
        AppStorage::log("Torva _initApp: WebView2 version: " + version.value_or("null"));

        const std::string profile = platform::pathToUtf8(webviewProfileFolder());
        try {
            co_await _lifetime.guard(browser->initializeEnvironment(profile));
        } catch (...) {
            AppStorage::log("Torva _initApp: initializeEnvironment: " + describeError(std::current_exception()));
        }

        co_await _lifetime.guard(browser->initialize());
        co_await _lifetime.guard(browser->setPopupsInSameView());

        // Subscribed before the first load, so its completion is not missed:
        // every completed navigation installs the page functions again.
        _navigationSubscription = browser->onNavigationCompleted(_lifetime.bind([this] { _onNavigationCompleted(); }));
        co_await _lifetime.guard(browser->loadUrl(std::string(_dictationController->engine().url())));
        _setEngine(_lastHealth);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    const std::string why = describeError(failure);
    AppStorage::log("Torva _initApp: WebView2 error: " + why + "\n" + platform::currentStackTrace());
    _setEngine(EngineState::unavailable, why);
}

void MainScreenState::_onNavigationCompleted() {
    Task<void> installed = _dictationController->injectObserverScript();
    installed.onDone(
        _lifetime.bind([this] { _checkEngineHealth().unawaited("MainScreen", "the engine's health check"); }));
}

namespace {

// What the page's state answer says of its health.
EngineState healthOf(const Json& state, const std::string& engineOrigin) {
    if (!state.is_object()) return EngineState::lost;
    const auto origin = state.find("origin");
    if (origin == state.end() || !origin->is_string() || originOf(origin->get<std::string>()) != engineOrigin)
        return EngineState::lost;
    auto flag = [&](const char* name) {
        const auto it = state.find(name);
        return it != state.end() && it->is_boolean() && it->get<bool>();
    };
    if (flag("voice")) return EngineState::ready;
    if (flag("signIn")) return EngineState::signInNeeded;
    return EngineState::voiceInputMissing;
}

}  // namespace

Task<void> MainScreenState::_checkEngineHealth() {
    const std::uint64_t check = ++_healthCheck;
    EngineState found = EngineState::lost;
    std::string detail;
    for (int attempt = 0; attempt < kHealthAttempts; ++attempt) {
        if (attempt > 0) {
            co_await _lifetime.guard(delay(kHealthRetryMs, Loop::current()));
            if (check != _healthCheck) co_return;
        }
        if (!_webviewController->lastNavigationSucceeded()) {
            found = EngineState::lost;
            detail = "its page did not load";
            break;
        }
        Json state;
        try {
            state = co_await _lifetime.guard(_webviewController->executeScript(DictationController::kPageStateScript));
        } catch (...) {
            detail = describeError(std::current_exception());
        }
        if (check != _healthCheck) co_return;
        found = healthOf(state, _dictationController->engine().origin());
        if (found == EngineState::ready) break;
    }
    _lastHealth = found;
    // A check that ends while the engine starts again, or after it failed,
    // says nothing of a page: the start shows its finding once it ends.
    if (enginePageUp(_engine.state)) _setEngine(found, found == EngineState::ready ? std::string() : detail);
    else _redraw();
}

void MainScreenState::_toast(const std::string& text) {
    // Also on the debug output: a toast of a hidden window is seen nowhere else.
    debugLog("[MainScreen] Toast: " + text);
    if (onToast) onToast(text);
}

// The controller drives the floating bar itself, at the points where each
// state becomes true; the screen adds the toasts and its own redraw.
void MainScreenState::_onDictationStateChanged() {
    const DictationStatus status = _dictationController->status();
    const bool becamePasted = status == DictationStatus::pasted && _seenStatus != DictationStatus::pasted;
    SoundService::onStatusChanged(_seenStatus, status);
    _seenStatus = status;
    if (becamePasted) _toast(kPastedToast);
    // A refused microphone ends the dictation where the user works: the
    // window comes forward with the notice and the way to the setting.
    const bool microphone = _dictationController->microphoneProblem().has_value();
    if (microphone && !_seenMicrophoneProblem) {
        _toast(kMicrophoneToast);
        WindowHelper::showHostWindow();
    }
    _seenMicrophoneProblem = microphone;
    // Any other cause: a toast with the cause and its action; the window
    // stays where it is (the voice card tells the same).
    const auto& failure = _dictationController->lastFailure();
    if (failure && failure->dictation != _seenFailure) {
        _seenFailure = failure->dictation;
        if (failure->cause != DictationCause::microphoneRefused) _toast(causeToast(failure->cause));
        // A cause of the page itself: the page is read again, so the chip,
        // the hero and the top bar say the same as the dictation's notice.
        if (failure->cause == DictationCause::signInNeeded || failure->cause == DictationCause::voiceButtonMissing ||
            failure->cause == DictationCause::pageNotLoaded)
            _checkEngineHealth().unawaited("MainScreen", "the engine's health check");
    }
    if (_dictationController->lateTextsSaved() != _seenLateTexts) {
        _seenLateTexts = _dictationController->lateTextsSaved();
        _toast(DictationController::kLateTextToast);
    }
    if (_dictationController->microphoneFallbacks() != _seenMicrophoneFallbacks) {
        _seenMicrophoneFallbacks = _dictationController->microphoneFallbacks();
        _toast(DictationController::microphoneFallbackToast(_dictationController->fallbackMicrophoneName()));
    }
    _redraw();
}

void MainScreenState::dispose() {
    if (!_mounted) return;
    _mounted = false;
    // Every coroutine of the screen waiting here ends, its callbacks do nothing.
    _lifetime.end();
    SettingsObservers::remove(_settingsObserver);
    _cancelKey.reset();
    if (_dictationController) {
        _dictationController->removeListener(_listenerId);
        _dictationController->dispose();
    }
    // The hotkey callbacks point at the controller.
    HotkeyService::stop();
    _hostCommands.reset();
    _systemEvents.reset();
    _navigationSubscription.reset();
    _lostSubscription.reset();
    if (_webviewController) {
        try {
            _browserDisposal = _webviewController->dispose();
        } catch (...) {
            debugLog("[MainScreen] Browser control dispose error: " + describeError(std::current_exception()));
        }
    }
}

}  // namespace quelvar
