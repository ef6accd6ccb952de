#pragma once
// The one holder of dictation state. It runs one dictation at a time through
// idle → recording → transcribing → pasted → idle, drives the speech engine's
// page through the browser control, turns each transcript into a stored
// record, pastes it at the cursor and shows the progress on the floating bar.
// Screens read its fields and listen for changes; everything runs on the UI
// loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/browser_control.h"
#include "core/loop.h"
#include "core/task.h"
#include "models/dictation_item.h"
#include "models/speech_engine.h"
#include "platform/foreground_window.h"
#include "services/delivery_times.h"

namespace quelvar {

class HistoryDatabaseService;

// pasted: the text is on the clipboard and Ctrl+V was sent; copied: the text
// is on the clipboard, but the keys could not reach the window in front.
enum class DictationStatus { idle, recording, transcribing, pasted, copied, error };

// "DictationStatus.idle" etc.
std::string toString(DictationStatus status);

class DictationController {
public:
    using Listener = std::function<void()>;
    using ListenerId = std::uint64_t;

    static constexpr Millis kTranscriptPollMs = 400;
    static constexpr int kTranscriptPollAttempts = 30;
    static constexpr Millis kPastedHoldMs = 2000;
    // "Copied – press Ctrl+V" asks the user to act: it stays longer.
    static constexpr Millis kCopiedHoldMs = 4000;
    static constexpr std::int64_t kHistoryPageSize = 50;

    // The page calls; each gives false when the page lacks the function.
    static constexpr const char* kStartScript = "window.startVoiceMode ? window.startVoiceMode() : false";
    static constexpr const char* kStopScript = "window.stopAndInsertVoice ? window.stopAndInsertVoice() : false";
    static constexpr const char* kCancelScript = "window.cancelVoice ? window.cancelVoice() : false";
    static constexpr const char* kClearEditorScript =
        "window.clearEditorText ? window.clearEditorText() : false";

    struct Options {
        // The loop timers run on; Loop::current() when null.
        Loop* loop = nullptr;
        // Wall clock in microseconds since the epoch (record ids and time
        // stamps); the system clock when empty.
        std::function<std::int64_t()> wallClockMicros;
        // Brings the engine's page back (the browser restarted, the page
        // loaded) before a start that follows an error; none when empty.
        std::function<Task<void>()> reconnect;
    };

    // Reads the selected engine from the settings file, starts loading the
    // recent history from `history` and subscribes to the page's web
    // messages. Neither the browser control nor the store is owned; both
    // must outlive dispose().
    DictationController(BrowserControl& webviewController, HistoryDatabaseService& history);
    DictationController(BrowserControl& webviewController, HistoryDatabaseService& history, Options options);
    ~DictationController();
    DictationController(const DictationController&) = delete;
    DictationController& operator=(const DictationController&) = delete;

    // --- Observable state (read by the screens) ---
    BrowserControl& webviewController() const { return *_webviewController; }
    SpeechEngine engine() const { return _engine; }
    DictationStatus status() const { return _status; }
    // Recording or transcribing: a dictation has begun and not yet ended.
    bool inProgress() const {
        return _status == DictationStatus::recording || _status == DictationStatus::transcribing;
    }
    const std::string& lastTranscribedText() const { return _lastTranscribedText; }
    // The page was refused the microphone (Windows' privacy switch, no
    // device): the error's name, such as "NotAllowedError", until the user
    // dismisses it or a transcript comes through.
    const std::optional<std::string>& microphoneProblem() const { return _microphoneProblem; }
    void dismissMicrophoneProblem();
    // Recent dictations, newest first: the newest stored ones after a load,
    // plus every dictation made since.
    const std::vector<DictationItem>& history() const { return _history; }
    // Stored dictations: the database's count after a load, then counted with
    // this controller's own inserts and deletions.
    std::int64_t totalCount() const { return _totalCount; }
    // Whether the recent history has been loaded at least once.
    bool historyLoaded() const { return _historyLoaded; }

    // --- Listeners: called after every change of the state above ---
    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);
    void notifyListeners();

    // --- Dictation ---
    // Starts from idle or after an error, finishes from recording; nothing
    // in other states.
    Task<void> toggleRecording();
    // Starts a dictation (from any state but recording); true on success or
    // when already recording, false after a failure (status error).
    Task<bool> startRecording();
    // From recording: transcribing, the page's stop button, then the watch
    // for the transcript (the page's message, or the 400 ms poll).
    Task<void> stopRecordingAndTranscribe();
    // Abandons the dictation on the page; back to idle.
    Task<void> cancelRecording();
    // The user cancelled (Esc) while recording or transcribing: as
    // cancelRecording (nothing pasted, nothing stored), then the bar says
    // "Cancelled" (it hides itself after a second). Nothing otherwise.
    Task<void> cancelByUser();
    // The user left the desktop (the session locked, another user, sleep):
    // the dictation ends at once without a paste. The bar hides, the status
    // is idle; a recording's voice input is stopped, and the transcript the
    // page still gives is stored in the history only (not pasted, not put
    // on the clipboard). Nothing happens outside a dictation.
    Task<void> endWithoutPaste();
    void clearLastTranscribedText();

    // --- History ---
    void deleteItem(const std::string& id);
    void clearHistory();
    Task<void> reloadFromDb();

    // --- Engine page ---
    Task<void> switchEngine(SpeechEngine engine);
    // Installs the selected engine's page functions. Never fails.
    Task<void> injectObserverScript();
    // Resets the dictation and reloads the page. Never fails.
    Task<void> reloadVoiceCanvas();
    // Signs out of the engine's page: storage, cookies, cache, then the page
    // again. Never fails; the status is not changed.
    Task<void> logoutEngineSession();

    // Stops the poll and the message subscription and drops the listeners.
    // Work still in flight finishes without touching the controller.
    void dispose();

    // --- The scripts the controller runs besides the page calls ---
    static std::string _installScript(SpeechEngine engine);
    static std::string _voiceButtonFallbackScript();
    static std::string _editorReaderScript();
    static std::string _logoutScript();

    // --- Pieces exposed for tests ---
    Task<void> _handleNewTranscription(std::string text);
    void _onWebMessage(const WebMessage& message);
    bool _pollRunning() const { return _transcriptPollTimer.active(); }

private:
    BrowserControl* _webviewController;
    Options _options;
    Loop* _loop;
    HistoryDatabaseService* _historyDb;

    SpeechEngine _engine;
    DictationStatus _status = DictationStatus::idle;
    std::string _lastTranscribedText;
    std::optional<std::string> _microphoneProblem;
    void _onMicrophoneError(const Json& message);
    std::vector<DictationItem> _history;
    std::int64_t _totalCount = 0;
    bool _historyLoaded = false;

    Timer _transcriptPollTimer;
    Timer _pastedTimer;
    BrowserSubscription _webMessageSubscription;
    // Loop time when the current recording started.
    std::optional<Millis> _recordingStartTime;
    // The window in front when the current dictation started: its text goes
    // there or nowhere.
    std::optional<platform::ForegroundWindow> _pasteTarget;
    // The current dictation's end so far (the stop asked for, answered).
    DeliveryTimes _deliveryTimes;

    // Each started dictation gets a number; the transcript of a dictation is
    // handled once.
    std::uint64_t _dictation = 0;
    std::uint64_t _handledDictation = 0;
    // The dictation whose transcript is stored only (endWithoutPaste).
    std::uint64_t _storeOnlyDictation = 0;
    // Bumped whenever the poll starts or stops, so a tick still waiting on
    // the page when its poll ended drops its result.
    std::uint64_t _pollGeneration = 0;
    int _pollAttempts = 0;
    std::int64_t _lastRecordId = 0;

    std::vector<std::pair<ListenerId, Listener>> _listeners;
    ListenerId _nextListenerId = 1;
    // False once disposed; coroutines check it after every wait.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

    void _setStatus(DictationStatus status) { _status = status; }
    // Whether a transcript now belongs to a dictation.
    bool _awaitingTranscript() const {
        return inProgress() || _storeOnlyDictation == _dictation;
    }
    Task<void> _loadHistoryFromDb();
    void _initWebviewListener();
    void _startPollingForTranscription();
    void _cancelPoll();
    Task<void> _pollTick(std::uint64_t generation);
    // The text of an editor read ({origin, text}) when the engine's own page
    // gave it and it is not blank.
    std::optional<std::string> _editorTextOfEnginePage(const Json& read);
    void _pollGiveUp();
    std::int64_t _nowMicros() const;
    std::string _nextRecordId(std::int64_t nowMillis);
};

}  // namespace quelvar
