#include "services/dictation_controller.h"

#include <algorithm>

#include "browser/page_scripts.h"
#include "constants/app_settings.h"
#include "constants/app_storage.h"
#include "core/date_time.h"
#include "core/debug_log.h"
#include "core/unicode_text.h"
#include "core/untrusted_json.h"
#include "host_messages.h"
#include "services/history/history_database_service.h"
#include "services/hud_service.h"
#include "services/paste_service.h"

namespace quelvar {

namespace {

constexpr const char* kSource = "DictationController";

bool isTrue(const Json& value) { return value.is_boolean() && value.get<bool>(); }

bool flag(const Json& object, const char* name) {
    if (!object.is_object()) return false;
    const auto it = object.find(name);
    return it != object.end() && isTrue(*it);
}

// A short plain text field of the page's answer, for the log.
std::string plainField(const Json& object, const char* name) {
    if (!object.is_object()) return {};
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return {};
    std::string text = it->get<std::string>();
    if (text.size() > 80) text.resize(80);
    std::replace_if(text.begin(), text.end(), [](char ch) { return ch < 0x20; }, ' ');
    return text;
}

// The bar's state for a phase; a failure says "Nothing recognised" when the
// page recorded and the cause comes after a recording, else "Not recorded".
HudState barFor(DictationStatus phase, bool recorded, DictationCause cause) {
    switch (phase) {
        case DictationStatus::starting: return HudState::starting;
        case DictationStatus::recording: return HudState::listening;
        case DictationStatus::transcribing: return HudState::transcribing;
        case DictationStatus::pasted: return HudState::pasted;
        case DictationStatus::copied: return HudState::copied;
        case DictationStatus::failed:
            return recorded && !causeInfo(cause).beforeRecording ? HudState::nothingRecognised
                                                                 : HudState::notRecorded;
        case DictationStatus::idle:
        case DictationStatus::error: return HudState::hidden;
    }
    return HudState::hidden;
}

}  // namespace

std::string toString(DictationStatus status) {
    switch (status) {
        case DictationStatus::idle: return "DictationStatus.idle";
        case DictationStatus::starting: return "DictationStatus.starting";
        case DictationStatus::recording: return "DictationStatus.recording";
        case DictationStatus::transcribing: return "DictationStatus.transcribing";
        case DictationStatus::pasted: return "DictationStatus.pasted";
        case DictationStatus::copied: return "DictationStatus.copied";
        case DictationStatus::failed: return "DictationStatus.failed";
        case DictationStatus::error: return "DictationStatus.error";
    }
    return "DictationStatus.idle";
}

// --- The scripts besides the page calls ---

std::string DictationController::_installScript(SpeechEngine engine) {
    // The page functions, then the chosen microphone for their wrapper of
    // getUserMedia (a new document has forgotten it).
    return std::string(engine == SpeechEngine::mistral ? page_scripts::mistralInstall() : page_scripts::duckAiInstall()) +
           "\n;" + _microphoneChoiceScript(AppSettings::read().microphoneDevice);
}

std::string DictationController::_voiceButtonFallbackScript() {
    return std::string(page_scripts::voiceButtonFallback());
}

std::string DictationController::_editorReaderScript() { return std::string(page_scripts::editorReader()); }

std::string DictationController::_logoutScript() { return std::string(page_scripts::logout()); }

// --- Construction ---

DictationController::DictationController(BrowserControl& webviewController, HistoryDatabaseService& history)
    : DictationController(webviewController, history, Options{}) {}

DictationController::DictationController(BrowserControl& webviewController, HistoryDatabaseService& history,
                                         Options options)
    : _webviewController(&webviewController),
      _options(std::move(options)),
      _loop(_options.loop ? _options.loop : &Loop::current()),
      _history(history),
      _engine(SpeechEngine::fromId(AppSettings::read().speechEngine)) {
    _loadHistoryFromDb().unawaited(kSource, "loading the recent history");
    _initWebviewListener();
}

DictationController::~DictationController() { dispose(); }

void DictationController::dispose() {
    // A bar that shows this controller's dictation would otherwise stay.
    if (!_lifetime.ended() && _bar != static_cast<int>(HudState::hidden)) HudService::hide();
    // Every wait of this controller ends here; none of them resumes.
    _lifetime.end();
    _transcriptPollTimer.cancel();
    _holdTimer.cancel();
    _webMessageSubscription.reset();
    _listeners.clear();
}

std::int64_t DictationController::_nowMicros() const {
    return _options.wallClockMicros ? _options.wallClockMicros() : datetime::nowMicros();
}

// --- Listeners ---

DictationController::ListenerId DictationController::addListener(Listener listener) {
    const ListenerId id = _nextListenerId++;
    _listeners.emplace_back(id, std::move(listener));
    return id;
}

void DictationController::removeListener(ListenerId id) {
    std::erase_if(_listeners, [id](const auto& entry) { return entry.first == id; });
}

void DictationController::notifyListeners() {
    auto listeners = _listeners;
    for (auto& [id, listener] : listeners) {
        try {
            if (listener) listener();
        } catch (...) {
            logDebug(kSource, "Listener error: " + describeError(std::current_exception()));
        }
    }
}

// --- The transition ---

void DictationController::_enter(DictationStatus phase, DictationCause cause) {
    const DictationStatus from = _current.phase;
    _current.phase = phase;
    if (phase == DictationStatus::failed) _current.cause = cause;
    if (phase != DictationStatus::pasted && phase != DictationStatus::copied && phase != DictationStatus::failed)
        _holdTimer.cancel();
    const int bar = static_cast<int>(barFor(phase, _current.recorded, _current.cause));
    if (bar != _bar) {
        _bar = bar;
        HudService::show(static_cast<HudState>(bar));
    }
    if (from != phase)
        logDebug(kSource, "Dictation " + std::to_string(_current.id) + ": " + toString(from) + " -> " +
                 toString(phase) +
                 (phase == DictationStatus::failed ? " (" + std::string(quelvar::toString(cause)) + ")" : ""));
    notifyListeners();
    if (phase != DictationStatus::starting && _startWake) {
        auto wake = std::move(_startWake);
        wake->resolve();
    }
}

void DictationController::_fail(DictationCause cause, const std::string& detail) {
    const CauseInfo& info = causeInfo(cause);
    const DictationStatus phase = _current.phase;
    logError(kSource, "Dictation " + std::to_string(_current.id) + " ended: " + std::string(info.name) + " - " +
                          std::string(info.element) + (detail.empty() ? "" : " (" + detail + ")") +
                          "; nothing pasted or stored");
    _cancelPoll();
    // Before it recorded, nothing it gives later is this dictation's; after,
    // a late text is still kept.
    if (!_current.recorded) _current.transcriptTaken = true;
    _lastFailure = DictationFailure{_current.id, cause};
    // The page's voice input is ended, so the microphone does not stay open.
    if (phase == DictationStatus::starting || phase == DictationStatus::recording) {
        try {
            _webviewController->executeScript(kCancelScript).unawaited(kSource, "ending the page's voice input");
        } catch (...) {
            logDebug(kSource, "The cancel script failed: " + describeError(std::current_exception()));
        }
    }
    _enter(DictationStatus::failed, cause);
    _holdThenIdle(kFailedHoldMs);
}

void DictationController::_beginRecording(const std::string& signal) {
    if (_current.phase != DictationStatus::starting) return;
    _current.recorded = true;
    _current.recordingStartTime = _loop->now();
    logDebug(kSource, "Dictation " + std::to_string(_current.id) + " records: " + signal);
    _enter(DictationStatus::recording);
}

void DictationController::_holdThenIdle(Millis hold) {
    const std::uint64_t id = _current.id;
    const DictationStatus phase = _current.phase;
    _holdTimer = Timer::once(*_loop, hold, [this, id, phase] {
        _holdTimer.release();
        if (_current.id != id || _current.phase != phase) return;
        _enter(DictationStatus::idle);
    });
}

bool DictationController::_awaitingTranscript() const {
    if (_current.transcriptTaken || !_current.recorded) return false;
    switch (_current.phase) {
        case DictationStatus::recording:
        case DictationStatus::transcribing:
        case DictationStatus::idle:  // stored only, or a late text
        case DictationStatus::failed: return true;
        default: return false;
    }
}

// --- Dictation ---

Task<void> DictationController::toggleRecording() {
    const DictationStatus phase = _current.phase;
    // After an error or a failure a new start tries again.
    if (phase == DictationStatus::idle || phase == DictationStatus::error || phase == DictationStatus::failed)
        co_await _lifetime.guard(startRecording());
    else if (phase == DictationStatus::recording || phase == DictationStatus::starting)
        co_await _lifetime.guard(stopRecordingAndTranscribe());
}

Task<bool> DictationController::startRecording() {
    if (listeningOrStarting()) co_return true;
    const DictationStatus previous = _current.phase;
    // Whatever the previous dictation still had coming (a late message, a
    // poll tick) is not this one's: it is dropped, and its voice input on the
    // page is ended below.
    // A dictation cut by a lock whose text is still due is given up too: its
    // text is never taken as this one's.
    const bool cutStillDue = awaitingStoredOnlyText();
    if (!_current.transcriptTaken && (previous == DictationStatus::transcribing || cutStillDue))
        logDebug(kSource, "Transcription abandoned: a new dictation started");
    _cancelPoll();
    _current = Dictation{};
    _current.id = ++_lastDictationId;
    _current.pasteTarget = platform::foregroundWindow();
    const std::uint64_t id = _current.id;
    // "Starting..." before anything waits on the page.
    _enter(DictationStatus::starting);
    auto current = [this, id] { return _current.id == id && _current.phase == DictationStatus::starting; };

    if (_options.engineProblem) {
        const DictationCause problem = _options.engineProblem();
        if (problem != DictationCause::none) {
            _fail(problem, "the engine's health check");
            co_return false;
        }
    }

    std::exception_ptr failure;
    try {
        if (previous == DictationStatus::error && _options.reconnect) {
            try {
                co_await _lifetime.guard(_options.reconnect());
            } catch (const TaskCancelled&) {
                // The engine's owner went meanwhile, and this controller goes
                // with it: nothing of the start failed.
                co_return false;
            }
            if (!current()) co_return false;
        }
        if (previous == DictationStatus::transcribing || cutStillDue) {
            try {
                co_await _lifetime.guard(_webviewController->executeScript(kCancelScript));
            } catch (...) {
                logDebug(kSource, "The cancel script failed: " + describeError(std::current_exception()));
            }
            if (!current()) co_return false;
        }
        co_await _lifetime.guard(injectObserverScript());
        if (!current()) co_return false;
        // The editor starts empty, so any text found later is this
        // dictation's, never a late one of the dictation before.
        try {
            co_await _lifetime.guard(_webviewController->executeScript(kClearEditorScript));
        } catch (...) {
            logDebug(kSource, "Clearing the editor failed: " + describeError(std::current_exception()));
        }
        if (!current()) co_return false;
        Json started = co_await _lifetime.guard(_webviewController->executeScript(kStartScript));
        if (!current()) co_return _current.id == id && _current.phase == DictationStatus::recording;
        if (started.is_null()) {
            _fail(DictationCause::pageNotLoaded, "the page functions are not installed");
            co_return false;
        }
        bool clicked = isTrue(started) || flag(started, "clicked");
        std::string matched = plainField(started, "matched");
        if (!clicked && !flag(started, "signIn")) {
            const Json fallback = co_await _lifetime.guard(_webviewController->executeScript(_voiceButtonFallbackScript()));
            clicked = isTrue(fallback);
            if (!current()) co_return _current.id == id && _current.phase == DictationStatus::recording;
            if (clicked) matched = "the fallback voice button";
        }
        if (!clicked) {
            if (flag(started, "signIn")) _fail(DictationCause::signInNeeded, plainField(started, "signInMarker"));
            else _fail(DictationCause::voiceButtonMissing, "no candidate matched");
            co_return false;
        }
        logDebug(kSource, "Voice control clicked: " + (matched.empty() ? "(unnamed)" : matched));
        _current.clicked = true;
        _current.stopVisibleAtClick = flag(started, "stopVisible");
        if (_current.microphoneLive) _beginRecording("the page holds a live microphone track");
        const bool recording = co_await _lifetime.guard(_waitForRecording(id));
        co_return recording;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!current()) co_return false;
    logError(kSource, "Start failed: " + describeError(failure));
    _current.transcriptTaken = true;
    _enter(DictationStatus::error);
    co_return false;
}

// After the click: the page's state is read until its recording began, it
// failed, or the bound passed.
Task<bool> DictationController::_waitForRecording(std::uint64_t id) {
    const Millis clickedAt = _loop->now();
    auto stillStarting = [this, id] { return _current.id == id && _current.phase == DictationStatus::starting; };
    while (stillStarting()) {
        if (_loop->now() - clickedAt >= kRecordingBeginTimeoutMs) {
            _fail(DictationCause::recordingDidNotBegin,
                  "no live microphone after " + std::to_string(kRecordingBeginTimeoutMs / 1000) + " s");
            co_return false;
        }
        {
            auto wake = std::make_shared<Completion<void>>();
            _startWake = wake;
            // Not cancelled when woken early: it then resolves nothing.
            _loop->startTimer(kRecordingProbeMs, [wake] { wake->resolve(); });
            co_await _lifetime.guard(wake->task());
        }
        if (!stillStarting()) break;
        Json state;
        try {
            state = co_await _lifetime.guard(_webviewController->executeScript(kPageStateScript));
        } catch (...) {
            logDebug(kSource, "Page state not read: " + describeError(std::current_exception()));
            continue;
        }
        if (!stillStarting()) break;
        _onPageState(state, id);
    }
    co_return _current.id == id && _current.phase == DictationStatus::recording;
}

void DictationController::_onPageState(const Json& state, std::uint64_t id) {
    if (_current.id != id || _current.phase != DictationStatus::starting || !state.is_object()) return;
    const auto origin = state.find("origin");
    if (origin == state.end() || !origin->is_string() ||
        originOf(origin->get_ref<const std::string&>()) != _engine.origin())
        return;
    if (plainField(state, "microphone") == "live") {
        _current.microphoneLive = true;
        _beginRecording("the page holds a live microphone track");
    } else if (flag(state, "error")) {
        _fail(DictationCause::pageError, plainField(state, "errorText"));
    } else if (flag(state, "stop") && !_current.stopVisibleAtClick) {
        // The page records in a way the microphone watch cannot see.
        logWarning(kSource, "Recording taken as begun from the weaker signal: the page's stop control appeared");
        _beginRecording("the page's stop control appeared (weaker signal)");
    }
}

Task<void> DictationController::stopRecordingAndTranscribe() {
    if (_current.phase == DictationStatus::starting) {
        // Released before the page listened: nothing was said into it.
        logDebug(kSource, "Stopped before the page recorded: the start is given up");
        co_await _lifetime.guard(cancelRecording());
        co_return;
    }
    if (_current.phase != DictationStatus::recording) co_return;
    const std::uint64_t id = _current.id;
    _current.times.keySeen = _loop->now();
    _enter(DictationStatus::transcribing);
    auto current = [this, id] { return _current.id == id && _current.phase == DictationStatus::transcribing; };

    std::exception_ptr failure;
    try {
        Json stopped = co_await _lifetime.guard(_webviewController->executeScript(kStopScript));
        if (_current.id == id) _current.times.stopSent = _loop->now();
        // A transcript message, a cancel or a new dictation may have come
        // while the page stopped; then there is nothing to poll for.
        if (!current() || _current.transcriptTaken) co_return;
        if (stopped.is_boolean() && !stopped.get<bool>()) {
            _fail(DictationCause::stopButtonMissing, "no candidate matched");
            co_return;
        }
        _startPollingForTranscription();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!current()) co_return;
    logError(kSource, "Stop failed: " + describeError(failure));
    _current.transcriptTaken = true;
    _enter(DictationStatus::error);
}

void DictationController::_startPollingForTranscription() {
    _cancelPoll();
    _pollAttempts = 0;
    const std::uint64_t generation = _pollGeneration;
    _transcriptPollTimer = Timer::periodic(*_loop, kTranscriptPollMs, [this, generation] {
        _pollTick(generation).unawaited(kSource, "a transcript poll tick");
    });
}

void DictationController::_cancelPoll() {
    _transcriptPollTimer.cancel();
    ++_pollGeneration;
}

Task<void> DictationController::_pollTick(std::uint64_t generation) {
    auto current = [this, generation] { return _pollGeneration == generation; };
    ++_pollAttempts;
    try {
        Json read = co_await _lifetime.guard(_webviewController->executeScript(_editorReaderScript()));
        // The poll ended while this tick waited on the page (a transcript
        // arrived, the dictation was cancelled): its result is stale.
        if (!current()) co_return;
        if (auto text = _editorTextOfEnginePage(read)) {
            _cancelPoll();
            co_await _lifetime.guard(_handleNewTranscription(std::move(*text)));
            co_return;
        }
        if (flag(read, "error") && originOf(plainField(read, "origin")) == _engine.origin() &&
            _current.phase == DictationStatus::transcribing) {
            _fail(DictationCause::pageError, plainField(read, "errorText"));
            co_return;
        }
    } catch (...) {
        logWarning(kSource, "Polling error: " + describeError(std::current_exception()));
    }
    if (!current()) co_return;
    if (_pollAttempts >= kTranscriptPollAttempts) _pollGiveUp();
}

std::optional<std::string> DictationController::_editorTextOfEnginePage(const Json& read) {
    // The text is pasted into whatever has the focus: an editor of any other
    // site (the page followed a link, a pop-up replaced it) is never read.
    if (!read.is_object()) return std::nullopt;
    const auto origin = read.find("origin");
    const auto text = read.find("text");
    if (origin == read.end() || !origin->is_string() || text == read.end() || !text->is_string()) return std::nullopt;
    if (originOf(origin->get_ref<const std::string&>()) != _engine.origin()) {
        logDebug(kSource, "Editor of another origin not read: " + origin->get<std::string>());
        return std::nullopt;
    }
    std::string found(text::trimSpace(text::sanitizeTranscript(text->get_ref<const std::string&>())));
    if (found.empty()) return std::nullopt;
    return found;
}

void DictationController::_pollGiveUp() {
    _cancelPoll();
    logError(kSource, "No transcript after " + std::to_string(kTranscriptPollAttempts) + " attempts");
    if (_current.storeOnly) {
        _current.transcriptTaken = true;  // given up: nothing more is waited for
        notifyListeners();
        return;
    }
    if (_current.phase == DictationStatus::transcribing) {
        _fail(DictationCause::nothingRecognised,
              "poll window of " + std::to_string(kTranscriptPollMs * kTranscriptPollAttempts / 1000) + " s");
    }
}

Task<void> DictationController::_handleNewTranscription(std::string text) {
    // One transcript per dictation: a poll tick that was already waiting on
    // the page, or the page's message for the same dictation, adds nothing.
    if (_current.transcriptTaken) {
        logDebug(kSource, "Transcript for a finished dictation ignored");
        co_return;
    }
    if (!_current.recorded) {
        logDebug(kSource, "Transcript before the recording began ignored (" +
                 toString(_current.phase) + ")");
        co_return;
    }
    if (!_awaitingTranscript()) {
        logDebug(kSource, "Transcript outside a dictation ignored (" + toString(_current.phase) + ")");
        co_return;
    }
    const DictationStatus phase = _current.phase;
    // After the poll window (or a failed stop) the text is still this
    // dictation's: it is kept, never pasted.
    const bool late = !_current.storeOnly && (phase == DictationStatus::failed || phase == DictationStatus::idle);
    const bool storeOnly = _current.storeOnly || late;
    const bool wasRecording = phase == DictationStatus::recording;
    _current.transcriptTaken = true;
    DeliveryTimes times = _current.times;
    times.pageText = _loop->now();
    _cancelPoll();
    if (wasRecording) {
        // The page finished by itself: its voice input is ended, so the
        // microphone does not stay open.
        _webviewController->executeScript(kCancelScript).unawaited(kSource, "ending the page's voice input");
    }

    _lastTranscribedText = text;
    _microphoneProblem.reset();  // the microphone works again
    if (!late) _lastFailure.reset();
    const std::uint64_t id = _current.id;

    std::int64_t durationMs = 0;
    if (_current.recordingStartTime)
        durationMs = std::max<std::int64_t>(0, _loop->now() - *_current.recordingStartTime);

    // The record is stored before anything is pasted: whatever happens to
    // the paste, the text is kept. Whole milliseconds, as the store keeps
    // them: the list shows what a later load will read back.
    const std::int64_t nowMillis = _nowMicros() / 1000;
    DictationItem record(_history.nextRecordId(nowMillis), text, nowMillis * 1000, !storeOnly, durationMs);
    _history.add(record);
    if (late) {
        ++_lateTextsSaved;
        logInfo(kSource, "Dictation " + std::to_string(id) +
                             ": its text came after the poll window; stored in the history without a paste");
        if (phase == DictationStatus::failed) _enter(DictationStatus::idle);
        else notifyListeners();
    } else if (!storeOnly) {
        // Until the paste's outcome is known the bar says "Transcribing...".
        _enter(DictationStatus::transcribing);
    } else {
        notifyListeners();
    }

    try {
        co_await _lifetime.guard(_webviewController->executeScript(kClearEditorScript));
    } catch (...) {
        logDebug(kSource, "The editor could not be cleared: " + describeError(std::current_exception()));
    }
    // The user left the desktop meanwhile: the text is kept, nothing typed.
    if (storeOnly || (_current.id == id && _current.storeOnly)) {
        logDebug(kSource, "Transcript kept in the history only: the dictation ended without a paste");
        co_return;
    }

    PasteOutcome outcome = PasteOutcome::notCopied;
    times.transcriptTaken = _loop->now();
    const Lifetime::Watch watch = _lifetime.watch();
    try {
        // Whatever ends the dictation meanwhile (the desktop ends, a cancel,
        // a new dictation) holds the keys back.
        // Not cut short when the controller goes: the paste writes its
        // times into this frame. Gone, it sends no keys (false).
        PasteRequest request{_current.pasteTarget,
                             _lifetime.bind([this, id] {
                                 return _current.id == id && _current.phase == DictationStatus::transcribing;
                             }),
                             &times,
                             _lifetime.bind([this, id] {
                                 if (_current.id == id) _current.keysGoing = true;
                             })};
        outcome = co_await PasteService::copyAndAutoPaste(text, std::move(request));
    } catch (...) {
        logError(kSource, "Copy and paste failed: " + describeError(std::current_exception()));
    }
    AppStorage::log(deliveryTimesLine(times));
    // A new dictation, a cancel or a reload while the text was on its way
    // owns the bar now.
    if (!watch.alive() || _current.id != id || _current.phase != DictationStatus::transcribing) co_return;

    switch (outcome) {
        case PasteOutcome::pasted:
            _enter(DictationStatus::pasted);
            _holdThenIdle(kPastedHoldMs);
            break;
        case PasteOutcome::copiedOnly:
            _enter(DictationStatus::copied);
            _holdThenIdle(kCopiedHoldMs);
            break;
        case PasteOutcome::blank:
        case PasteOutcome::notCopied:
        case PasteOutcome::cancelled:
            // Nothing would be true to show: the text is in the history.
            logError(kSource, "Transcript kept in the history only: the clipboard could not be set");
            _enter(DictationStatus::idle);
            break;
    }
}

// The page was refused the microphone: nothing can be recorded, so the
// dictation ends now instead of waiting for a transcript that never comes.
void DictationController::_onMicrophoneError(const Json& message) {
    if (!listeningOrStarting()) {
        logDebug(kSource, "Microphone message outside a recording ignored (" +
                 toString(_current.phase) + ")");
        return;
    }
    // The page's words are shown to nobody: only a plain error name is kept.
    std::string name = "Error";
    const auto field = message.find("name");
    if (field != message.end() && field->is_string()) {
        const std::string& given = field->get_ref<const std::string&>();
        const bool plain = !given.empty() && given.size() <= 40 &&
                           std::all_of(given.begin(), given.end(), [](char ch) {
                               return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
                           });
        if (plain) name = given;
    }
    logError(kSource, "The microphone was refused (" + name + "); the dictation ended");
    _microphoneProblem = name;
    _fail(DictationCause::microphoneRefused, name);
}

void DictationController::_onMicrophoneLive(bool live) {
    // Once the microphone is allowed the page can name the devices it could
    // not name before.
    if (live && _microphones && !_microphones->granted) requestMicrophones();
    if (!live) {
        logDebug(kSource, "The page's microphone track ended (" + toString(_current.phase) + ")");
        return;
    }
    if (_current.phase != DictationStatus::starting) return;
    _current.microphoneLive = true;
    // Live before the start script answered: "Listening..." once it has.
    if (_current.clicked) _beginRecording("the page holds a live microphone track");
}

void DictationController::dismissMicrophoneProblem() {
    if (!_microphoneProblem) return;
    _microphoneProblem.reset();
    notifyListeners();
}

void DictationController::dismissFailure() {
    if (!_lastFailure) return;
    _lastFailure.reset();
    notifyListeners();
}

Task<void> DictationController::cancelRecording() {
    const std::uint64_t id = _current.id;
    // Whatever the page still delivers for this dictation is dropped.
    _current.transcriptTaken = true;
    _cancelPoll();
    try {
        co_await _lifetime.guard(_webviewController->executeScript(kCancelScript));
    } catch (...) {
        logDebug(kSource, "The cancel script failed: " + describeError(std::current_exception()));
    }
    if (_current.id != id) co_return;
    _cancelPoll();
    _enter(DictationStatus::idle);
}

Task<void> DictationController::cancelByUser() {
    if (!inProgress()) co_return;
    if (_current.keysGoing) {
        logDebug(kSource, "Esc after the text's keys went out: nothing to cancel");
        co_return;
    }
    const std::uint64_t id = _current.id;
    co_await _lifetime.guard(cancelRecording());
    if (_current.id == id && _current.phase == DictationStatus::idle) HudService::show(HudState::cancelled);
}

Task<void> DictationController::endWithoutPaste() {
    if (!inProgress()) co_return;
    if (_current.phase == DictationStatus::starting) {
        // Nothing was recorded yet: nothing to keep.
        co_await _lifetime.guard(cancelRecording());
        co_return;
    }
    const DictationStatus phase = _current.phase;
    const std::uint64_t id = _current.id;
    // Its transcript, found already or still to come, is stored only.
    _current.storeOnly = true;
    _enter(DictationStatus::idle);
    // Transcribing: the poll or the page's message brings the text (or the
    // poll gives up). Found already: the paste on its way is held back.
    if (phase != DictationStatus::recording || _current.transcriptTaken) co_return;
    std::exception_ptr failure;
    try {
        co_await _lifetime.guard(_webviewController->executeScript(kStopScript));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logError(kSource, "Stop failed: " + describeError(failure));
        // Nothing more is waited for; the page's voice input is ended.
        if (_current.id == id) _current.transcriptTaken = true;
        try {
            co_await _lifetime.guard(_webviewController->executeScript(kCancelScript));
        } catch (...) {
            logDebug(kSource, "The cancel script failed: " + describeError(std::current_exception()));
        }
        co_return;
    }
    // A transcript message, a new dictation or a cancel may have come meanwhile.
    if (_current.id != id || _current.transcriptTaken) co_return;
    _startPollingForTranscription();
}

void DictationController::clearLastTranscribedText() {
    _lastTranscribedText.clear();
    notifyListeners();
}

// --- History ---

void DictationController::deleteItem(const std::string& id) {
    _history.remove(id);
    notifyListeners();
}

void DictationController::clearHistory() {
    _history.clear();
    notifyListeners();
}

Task<void> DictationController::reloadFromDb() { co_await _lifetime.guard(_loadHistoryFromDb()); }

Task<void> DictationController::_loadHistoryFromDb() {
    const bool changed = co_await _lifetime.guard(_history.load());
    if (changed) notifyListeners();
}

// --- Engine page ---

Task<void> DictationController::switchEngine(SpeechEngine engine) {
    if (engine == _engine) co_return;
    if (listeningOrStarting()) {
        co_await _lifetime.guard(cancelRecording());
    }
    _engine = engine;
    AppStorage::setSetting(settingKeys::speechEngine, std::string(engine.id()));
    notifyListeners();
    try {
        co_await _lifetime.guard(_webviewController->loadUrl(std::string(engine.url())));
    } catch (...) {
        logDebug(kSource, "switchEngine error: " + describeError(std::current_exception()));
    }
}

Task<void> DictationController::injectObserverScript() {
    const SpeechEngine engine = _engine;
    try {
        co_await _lifetime.guard(_webviewController->executeScript(_installScript(engine)));
    } catch (...) {
        debugLog("Failed to inject script for " + std::string(engine.displayName()) + ": " +
                     describeError(std::current_exception()));
    }
}

Task<void> DictationController::reloadVoiceCanvas() {
    try {
        if (listeningOrStarting()) {
            co_await _lifetime.guard(cancelRecording());
        }
        _current.transcriptTaken = true;
        _lastTranscribedText.clear();
        _cancelPoll();
        _enter(DictationStatus::idle);
        co_await _lifetime.guard(_webviewController->reload());
        logInfo(kSource, "Voice canvas reloaded successfully");
    } catch (...) {
        logInfo(kSource, "Voice canvas reload error: " + describeError(std::current_exception()));
    }
}

Task<void> DictationController::logoutEngineSession() {
    BrowserControl* browser = _webviewController;
    const std::string url(_engine.url());
    try {
        co_await _lifetime.guard(browser->executeScript(_logoutScript()));
    } catch (...) {
        logDebug(kSource, "The sign-out script failed: " + describeError(std::current_exception()));
    }
    try {
        co_await _lifetime.guard(browser->clearCookies());
    } catch (...) {
        logDebug(kSource, "The engine's cookies could not be cleared: " + describeError(std::current_exception()));
    }
    try {
        co_await _lifetime.guard(browser->clearCache());
    } catch (...) {
        logDebug(kSource, "The engine's cache could not be cleared: " + describeError(std::current_exception()));
    }
    try {
        co_await _lifetime.guard(browser->loadUrl(url));
    } catch (...) {
        logDebug(kSource, "The engine page could not be loaded again: " + describeError(std::current_exception()));
    }
}

// --- Web messages ---

void DictationController::_initWebviewListener() {
    _webMessageSubscription =
        _webviewController->onWebMessage([this](const WebMessage& message) { _onWebMessage(message); });
}

void DictationController::_onWebMessage(const WebMessage& message) {
    try {
        // A page that posts a JSON text gives a text; a posted object is not ours.
        if (!message.value.is_string()) return;
        Json parsedHere;
        const Json& parsed = message.parsedText ? *message.parsedText
                                                : (parsedHere = parseUntrustedJson(message.value.get_ref<const std::string&>()));
        if (parsed.is_discarded()) {
            logDebug(kSource, "Web message that is not JSON ignored");
            return;
        }
        if (!parsed.is_object()) return;
        const auto type = parsed.find("type");
        if (type == parsed.end() || !type->is_string()) return;
        const std::string& kind = type->get_ref<const std::string&>();
        const bool microphone = kind == "MICROPHONE_ERROR" || kind == "MICROPHONE_LIVE" || kind == "MICROPHONE_ENDED";
        const bool devices = kind == "MICROPHONE_DEVICES" || kind == "MICROPHONE_FALLBACK";
        if (!microphone && !devices && kind != "TRANSCRIPT") return;
        // Only the selected engine's own page may speak here: a transcript is
        // pasted into whatever has the focus, and the microphone's messages
        // start or end the dictation.
        if (originOf(message.origin) != _engine.origin()) {
            logDebug(kSource, std::string(microphone || devices ? "Microphone" : "Transcript") +
                     " message from another origin ignored: " + message.origin);
            return;
        }
        if (kind == "MICROPHONE_DEVICES") {
            _onMicrophoneDevices(parsed);
            return;
        }
        if (kind == "MICROPHONE_FALLBACK") {
            _onMicrophoneFallback();
            return;
        }
        if (kind == "MICROPHONE_ERROR") {
            _onMicrophoneError(parsed);
            return;
        }
        if (microphone) {
            _onMicrophoneLive(kind == "MICROPHONE_LIVE");
            return;
        }
        const auto textField = parsed.find("text");
        if (textField == parsed.end() || !textField->is_string()) return;
        const std::string text(text::trimSpace(text::sanitizeTranscript(textField->get_ref<const std::string&>())));
        if (text.empty()) return;
        if (!_awaitingTranscript()) {
            logDebug(kSource, "Transcript message outside a dictation ignored (" +
                     toString(_current.phase) + ")");
            return;
        }
        _handleNewTranscription(text).unawaited(kSource, "taking the page's transcript");
    } catch (...) {
        logDebug(kSource, "Error handling web message: " + describeError(std::current_exception()));
    }
}

}  // namespace quelvar
