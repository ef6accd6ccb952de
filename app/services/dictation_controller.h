#pragma once
// The one holder of dictation state. A dictation is a record (its number,
// phase, cause and whether its text is stored only) that moves through
// idle → starting → recording → transcribing → pasted/copied → idle, or ends
// in failed (with a cause, held on the bar) or error. Every change of phase
// goes through one transition function, which also posts the floating bar's
// state, writes the log line and tells the listeners. The controller drives
// the speech engine's page through the browser control, turns a transcript
// into a stored record and pastes it at the cursor. Everything runs on the
// UI loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/browser_control.h"
#include "core/lifetime.h"
#include "core/loop.h"
#include "core/task.h"
#include "models/dictation_item.h"
#include "models/microphone_device.h"
#include "models/speech_engine.h"
#include "platform/foreground_window.h"
#include "services/delivery_times.h"
#include "services/dictation_cause.h"
#include "services/recent_history.h"

namespace quelvar {

class HistoryDatabaseService;

// starting: the page's voice input was asked for, the microphone is not
// live yet ("Starting..."); recording: the page really records
// ("Listening..."); pasted: the text is on the clipboard and Ctrl+V was
// sent; copied: on the clipboard, the keys could not reach the window in
// front; failed: ended with a cause the user is told (held on the bar);
// error: a script or the browser failed.
enum class DictationStatus { idle, starting, recording, transcribing, pasted, copied, failed, error };

// "DictationStatus.idle" etc.
std::string toString(DictationStatus status);

// One dictation, from its start to its end.
struct Dictation {
    std::uint64_t id = 0;
    DictationStatus phase = DictationStatus::idle;
    DictationCause cause = DictationCause::none;
    // Its text, found already or still to come, is stored without a paste.
    bool storeOnly = false;
    // Its transcript was taken (or given up): nothing more belongs to it.
    bool transcriptTaken = false;
    // The page's voice control was clicked; its stop control showed then.
    bool clicked = false;
    bool stopVisibleAtClick = false;
    // The page holds a live microphone track (reported by the page).
    bool microphoneLive = false;
    // Recording really began: only then does a text count.
    bool recorded = false;
    std::optional<Millis> recordingStartTime;
    // The window in front when it started: its text goes there or nowhere.
    std::optional<platform::ForegroundWindow> pasteTarget;
    // Its end so far on the loop's clock (the stop asked for, answered).
    DeliveryTimes times;
    // The paste's last look passed: the keys are on their way, so there is
    // nothing left to cancel.
    bool keysGoing = false;
};

// The last dictation that ended with a cause.
struct DictationFailure {
    std::uint64_t dictation = 0;
    DictationCause cause = DictationCause::none;
};

class DictationController {
public:
    using Listener = std::function<void()>;
    using ListenerId = std::uint64_t;

    static constexpr Millis kTranscriptPollMs = 400;
    static constexpr int kTranscriptPollAttempts = 30;
    static constexpr Millis kPastedHoldMs = 2000;
    // "Copied – press Ctrl+V" asks the user to act: it stays longer.
    static constexpr Millis kCopiedHoldMs = 4000;
    // "Not recorded – see Quelvar" and "Nothing recognised".
    static constexpr Millis kFailedHoldMs = 3000;
    // After the click, how long the page has to begin recording, and how
    // often it is asked meanwhile.
    static constexpr Millis kRecordingBeginTimeoutMs = 6000;
    static constexpr Millis kRecordingProbeMs = 100;
    static constexpr std::int64_t kHistoryPageSize = RecentHistory::kPageSize;
    static constexpr const char* kLateTextToast = "Late text saved to History";

    // The page calls. The start answers {clicked, matched, signIn,
    // stopVisible} (or a bare boolean); each gives null when the page lacks
    // the function.
    static constexpr const char* kStartScript = "window.startVoiceMode ? window.startVoiceMode() : null";
    static constexpr const char* kStopScript = "window.stopAndInsertVoice ? window.stopAndInsertVoice() : false";
    static constexpr const char* kCancelScript = "window.cancelVoice ? window.cancelVoice() : false";
    static constexpr const char* kClearEditorScript =
        "window.clearEditorText ? window.clearEditorText() : false";
    // What the page shows now: {origin, microphone, voice, stop, signIn,
    // error, editor}; null when the page functions are not installed.
    static constexpr const char* kPageStateScript = "window.quelvarPageState ? window.quelvarPageState() : null";

    struct Options {
        // The loop timers run on; Loop::current() when null.
        Loop* loop = nullptr;
        // Wall clock in microseconds since the epoch (record ids and time
        // stamps); the system clock when empty.
        std::function<std::int64_t()> wallClockMicros;
        // Brings the engine's page back (the browser restarted, the page
        // loaded) before a start that follows an error; none when empty.
        std::function<Task<void>()> reconnect;
        // What the engine's last health check found wrong (none when it is
        // ready or unknown): a start then ends at once with that cause.
        std::function<DictationCause()> engineProblem;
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
    DictationStatus status() const { return _current.phase; }
    const Dictation& current() const { return _current; }
    // Starting, recording or transcribing: a dictation has begun and not yet ended.
    bool inProgress() const {
        return _current.phase == DictationStatus::starting || _current.phase == DictationStatus::recording ||
               _current.phase == DictationStatus::transcribing;
    }
    // Starting or recording: a stop (key release) applies.
    bool listeningOrStarting() const {
        return _current.phase == DictationStatus::starting || _current.phase == DictationStatus::recording;
    }
    // A dictation cut short without a paste (the desktop was left) whose text
    // the page may still give: it keeps its identity until that text is
    // stored or given up (the poll ends, or the next start cancels it).
    bool awaitingStoredOnlyText() const {
        return _current.storeOnly && _current.recorded && !_current.transcriptTaken;
    }
    const std::string& lastTranscribedText() const { return _lastTranscribedText; }
    // The page was refused the microphone (Windows' privacy switch, no
    // device): the error's name, such as "NotAllowedError", until the user
    // dismisses it or a transcript comes through.
    const std::optional<std::string>& microphoneProblem() const { return _microphoneProblem; }
    void dismissMicrophoneProblem();
    // The last dictation that ended with a cause, until dismissed or a
    // transcript comes through.
    const std::optional<DictationFailure>& lastFailure() const { return _lastFailure; }
    void dismissFailure();
    // How many late texts were stored without a paste (each one a toast).
    std::uint64_t lateTextsSaved() const { return _lateTextsSaved; }
    // The audio inputs the page last reported (none before its first answer).
    const std::optional<MicrophoneList>& microphones() const { return _microphones; }
    // How often the chosen microphone was not there and the page recorded
    // from the default device instead (each one a toast naming it).
    std::uint64_t microphoneFallbacks() const { return _microphoneFallbacks; }
    const std::string& fallbackMicrophoneName() const { return _fallbackMicrophoneName; }
    // Recent dictations, newest first: the newest stored ones after a load,
    // plus every dictation made since.
    const std::vector<DictationItem>& history() const { return _history.items(); }
    // Stored dictations: the database's count after a load, then counted with
    // this controller's own inserts and deletions.
    std::int64_t totalCount() const { return _history.totalCount(); }
    // Whether the recent history has been loaded at least once.
    bool historyLoaded() const { return _history.loaded(); }

    // --- Listeners: called after every change of the state above ---
    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);
    void notifyListeners();

    // --- Dictation ---
    // Starts from idle, failed or after an error; finishes from recording;
    // from starting it gives up the start.
    Task<void> toggleRecording();
    // Starts a dictation: "Starting..." at once, then "Listening..." once the
    // page really records. True once it records (or when one already
    // starts or records), false when it ended (failed with a cause, error).
    Task<bool> startRecording();
    // From recording: transcribing, the page's stop button, then the watch
    // for the transcript (the page's message, or the 400 ms poll). From
    // starting: nothing was recorded, the start is given up.
    Task<void> stopRecordingAndTranscribe();
    // Abandons the dictation on the page; back to idle.
    Task<void> cancelRecording();
    // The user cancelled (Esc) while starting, recording or transcribing: as
    // cancelRecording (nothing pasted, nothing stored), then the bar says
    // "Cancelled" (it hides itself after a second). Nothing otherwise, nor
    // once the text's keys are on their way.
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
    // Installs the selected engine's page functions (and hands the page the
    // chosen microphone). Never fails.
    Task<void> injectObserverScript();

    // --- Microphone (dictation_microphone.cpp) ---
    // Asks the page for its audio inputs; the answer comes as a message
    // (microphones() then holds it and the listeners are told).
    void requestMicrophones();
    // Stores the choice (none: "Windows default") and hands it to the page.
    void selectMicrophone(const std::optional<MicrophoneDevice>& device);
    // "Microphone "Headset" not found – using Windows default".
    static std::string microphoneFallbackToast(const std::string& name);
    static constexpr const char* kListMicrophonesScript =
        "window.__quelvarListMicrophones ? window.__quelvarListMicrophones() : false";
    // The script that hands `device` to the page's microphone wrapper.
    static std::string _microphoneChoiceScript(const std::optional<MicrophoneDevice>& device);
    // Resets the dictation and reloads the page. Never fails.
    Task<void> reloadVoiceCanvas();
    // Signs out of the engine's page: storage, cookies, cache, then the page
    // again. Never fails; the status is not changed.
    Task<void> logoutEngineSession();

    // Stops the poll and the message subscription and drops the listeners.
    // Work still in flight finishes without touching the controller.
    void dispose();

    // --- The scripts the controller runs besides the page calls ---
    // The page functions and the stored microphone choice, as the file holds it now.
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
    RecentHistory _history;

    SpeechEngine _engine;
    Dictation _current;
    std::uint64_t _lastDictationId = 0;
    int _bar = 0;  // the HudState last posted
    std::string _lastTranscribedText;
    std::optional<std::string> _microphoneProblem;
    std::optional<DictationFailure> _lastFailure;
    std::uint64_t _lateTextsSaved = 0;
    std::optional<MicrophoneList> _microphones;
    std::uint64_t _microphoneFallbacks = 0;
    std::string _fallbackMicrophoneName;

    // Wakes the start's wait for the recording when the dictation leaves
    // starting (a message came), before its next look at the page.
    std::shared_ptr<Completion<void>> _startWake;
    Timer _transcriptPollTimer;
    Timer _holdTimer;  // pasted, copied, failed: back to idle
    BrowserSubscription _webMessageSubscription;

    // Bumped whenever the poll starts or stops, so a tick still waiting on
    // the page when its poll ended drops its result.
    std::uint64_t _pollGeneration = 0;
    int _pollAttempts = 0;

    std::vector<std::pair<ListenerId, Listener>> _listeners;
    ListenerId _nextListenerId = 1;

    // The one transition: sets the phase (and the cause of a failure),
    // posts the bar's state when it changed, logs and notifies.
    void _enter(DictationStatus phase, DictationCause cause = DictationCause::none);
    // Ends the current dictation with a cause: the page's voice input is
    // ended, the log names the cause and what the page lacked, the bar holds
    // its message.
    void _fail(DictationCause cause, const std::string& detail = {});
    // The page really records: "Listening...".
    void _beginRecording(const std::string& signal);
    // Goes back to idle after `hold` when the dictation is still in `phase`.
    void _holdThenIdle(Millis hold);
    // Whether a text found now belongs to the current dictation.
    bool _awaitingTranscript() const;
    Task<bool> _waitForRecording(std::uint64_t id);
    void _onPageState(const Json& state, std::uint64_t id);
    void _onMicrophoneError(const Json& message);
    void _onMicrophoneLive(bool live);
    void _onMicrophoneDevices(const Json& message);
    void _onMicrophoneFallback();
    Task<void> _applyMicrophoneChoice(std::optional<MicrophoneDevice> device);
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

    Lifetime _lifetime;  // last: ends first
};

}  // namespace quelvar
