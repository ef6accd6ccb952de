#include "services/dictation_controller.h"

#include <algorithm>
#include <charconv>

#include "browser/page_scripts.h"
#include "constants/app_settings.h"
#include "constants/app_storage.h"
#include "core/date_time.h"
#include "core/debug_log.h"
#include "core/unicode_text.h"
#include "core/untrusted_json.h"
#include "services/history/history_database_service.h"
#include "services/hud_service.h"
#include "services/paste_service.h"

namespace quelvar {

namespace {

constexpr const char* kPrefix = "[DictationController] ";

// Runs a store operation that nobody waits for and prints its failure.
Task<void> reportFailure(Task<void> operation, std::string prefix) {
    try {
        co_await operation;
    } catch (...) {
        debugLog(prefix + describeError(std::current_exception()));
    }
}

bool isTrue(const Json& value) { return value.is_boolean() && value.get<bool>(); }

}  // namespace

std::string toString(DictationStatus status) {
    switch (status) {
        case DictationStatus::idle: return "DictationStatus.idle";
        case DictationStatus::recording: return "DictationStatus.recording";
        case DictationStatus::transcribing: return "DictationStatus.transcribing";
        case DictationStatus::pasted: return "DictationStatus.pasted";
        case DictationStatus::copied: return "DictationStatus.copied";
        case DictationStatus::error: return "DictationStatus.error";
    }
    return "DictationStatus.idle";
}

// --- The scripts besides the page calls ---

std::string DictationController::_installScript(SpeechEngine engine) {
    return std::string(engine == SpeechEngine::mistral ? page_scripts::mistralInstall() : page_scripts::duckAiInstall());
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
      _historyDb(&history),
      _engine(SpeechEngine::fromId(AppSettings::read().speechEngine)) {
    // The first dictation is number 1; nothing has been handled yet.
    _dictation = 1;
    _handledDictation = 0;
    _loadHistoryFromDb();
    _initWebviewListener();
}

DictationController::~DictationController() { dispose(); }

void DictationController::dispose() {
    // A bar that shows this controller's dictation would otherwise stay.
    if (*_alive && _status != DictationStatus::idle && _status != DictationStatus::error) HudService::hide();
    *_alive = false;
    _transcriptPollTimer.cancel();
    _pastedTimer.cancel();
    _webMessageSubscription.reset();
    _listeners.clear();
}

std::int64_t DictationController::_nowMicros() const {
    return _options.wallClockMicros ? _options.wallClockMicros() : datetime::nowMicros();
}

// Record ids are the wall time in milliseconds; two records never share one,
// even when the clock stands still or steps back.
std::string DictationController::_nextRecordId(std::int64_t nowMillis) {
    _lastRecordId = std::max(nowMillis, _lastRecordId + 1);
    return std::to_string(_lastRecordId);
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
            debugLog(std::string(kPrefix) + "Listener error: " + describeError(std::current_exception()));
        }
    }
}

// --- Dictation ---

Task<void> DictationController::toggleRecording() {
    // After an error a new start tries again.
    if (_status == DictationStatus::idle || _status == DictationStatus::error) co_await startRecording();
    else if (_status == DictationStatus::recording) co_await stopRecordingAndTranscribe();
}

Task<bool> DictationController::startRecording() {
    if (_status == DictationStatus::recording) co_return true;
    auto alive = _alive;
    const DictationStatus previous = _status;
    // Whatever the previous dictation still had coming (a late message, a
    // poll tick) is not this one's: it is dropped, and its voice input on the
    // page is ended below.
    if (_handledDictation != _dictation && previous == DictationStatus::transcribing)
        debugLog(std::string(kPrefix) + "Transcription abandoned: a new dictation started");
    _handledDictation = _dictation;
    _cancelPoll();
    _pastedTimer.cancel();
    _status = DictationStatus::recording;
    const std::uint64_t dictation = ++_dictation;
    _pasteTarget = platform::foregroundWindow();
    _deliveryTimes = {};
    // Whether this dictation is still the one running after a wait (a cancel
    // or a reload may have ended it meanwhile).
    auto current = [this, alive, dictation] {
        return *alive && _dictation == dictation && _status == DictationStatus::recording;
    };

    std::exception_ptr failure;
    try {
        _recordingStartTime = _loop->now();
        notifyListeners();
        if (previous == DictationStatus::error && _options.reconnect) {
            co_await _options.reconnect();
            if (!current()) co_return false;
        }
        if (previous == DictationStatus::transcribing) {
            try {
                co_await _webviewController->executeScript(kCancelScript);
            } catch (...) {
                debugLog(std::string(kPrefix) + "The cancel script failed: " + describeError(std::current_exception()));
            }
            if (!current()) co_return false;
        }
        co_await injectObserverScript();
        if (!current()) co_return false;
        // The editor starts empty, so any text found later is this
        // dictation's, never a late one of the dictation before.
        try {
            co_await _webviewController->executeScript(kClearEditorScript);
        } catch (...) {
            debugLog(std::string(kPrefix) + "Clearing the editor failed: " + describeError(std::current_exception()));
        }
        if (!current()) co_return false;
        Json started = co_await _webviewController->executeScript(kStartScript);
        if (!current()) co_return false;
        if (!isTrue(started)) {
            co_await _webviewController->executeScript(_voiceButtonFallbackScript());
            if (!current()) co_return false;
        }
        HudService::showListening();
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!current()) co_return false;
    debugLog(std::string(kPrefix) + "Start failed: " + describeError(failure));
    HudService::hide();
    _status = DictationStatus::error;
    notifyListeners();
    co_return false;
}

Task<void> DictationController::stopRecordingAndTranscribe() {
    if (_status != DictationStatus::recording) co_return;
    auto alive = _alive;
    const std::uint64_t dictation = _dictation;
    _status = DictationStatus::transcribing;
    _deliveryTimes.keySeen = _loop->now();
    notifyListeners();
    HudService::showTranscribing();
    auto current = [this, alive, dictation] {
        return *alive && _dictation == dictation && _status == DictationStatus::transcribing;
    };

    std::exception_ptr failure;
    try {
        co_await _webviewController->executeScript(kStopScript);
        if (*alive && _dictation == dictation) _deliveryTimes.stopSent = _loop->now();
        // A transcript message, a cancel or a new dictation may have come
        // while the page stopped; then there is nothing to poll for.
        if (!current()) co_return;
        _startPollingForTranscription();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!current()) co_return;
    debugLog(std::string(kPrefix) + "Stop failed: " + describeError(failure));
    HudService::hide();
    _status = DictationStatus::error;
    notifyListeners();
}

void DictationController::_startPollingForTranscription() {
    _cancelPoll();
    _pollAttempts = 0;
    const std::uint64_t generation = _pollGeneration;
    _transcriptPollTimer = Timer::periodic(*_loop, kTranscriptPollMs, [this, generation] { _pollTick(generation); });
}

void DictationController::_cancelPoll() {
    _transcriptPollTimer.cancel();
    ++_pollGeneration;
}

Task<void> DictationController::_pollTick(std::uint64_t generation) {
    auto alive = _alive;
    auto current = [this, alive, generation] { return *alive && _pollGeneration == generation; };
    ++_pollAttempts;
    try {
        Json read = co_await _webviewController->executeScript(_editorReaderScript());
        // The poll ended while this tick waited on the page (a transcript
        // arrived, the dictation was cancelled): its result is stale.
        if (!current()) co_return;
        if (auto text = _editorTextOfEnginePage(read)) {
            _cancelPoll();
            co_await _handleNewTranscription(std::move(*text));
            co_return;
        }
    } catch (...) {
        if (*alive) debugLog("Polling error: " + describeError(std::current_exception()));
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
        debugLog(std::string(kPrefix) + "Editor of another origin not read: " + origin->get<std::string>());
        return std::nullopt;
    }
    std::string found(text::trimSpace(text->get_ref<const std::string&>()));
    if (found.empty()) return std::nullopt;
    return found;
}

void DictationController::_pollGiveUp() {
    _cancelPoll();
    debugLog(std::string(kPrefix) + "No transcript after " + std::to_string(kTranscriptPollAttempts) + " attempts");
    if (_status == DictationStatus::transcribing) {
        _status = DictationStatus::idle;
        HudService::hide();
        notifyListeners();
    }
}

Task<void> DictationController::_handleNewTranscription(std::string text) {
    // One transcript per dictation: a poll tick that was already waiting on
    // the page, or the page's message for the same dictation, adds nothing.
    if (_handledDictation == _dictation) {
        debugLog(std::string(kPrefix) + "Transcript for a finished dictation ignored");
        co_return;
    }
    if (!_awaitingTranscript()) {
        debugLog(std::string(kPrefix) + "Transcript outside a dictation ignored (" + toString(_status) + ")");
        co_return;
    }
    const bool storeOnly = _storeOnlyDictation == _dictation;
    const bool wasRecording = _status == DictationStatus::recording;
    _handledDictation = _dictation;
    DeliveryTimes times = _deliveryTimes;
    times.pageText = _loop->now();
    auto alive = _alive;
    _cancelPoll();
    if (wasRecording) {
        // The page finished by itself: its voice input is ended, so the
        // microphone does not stay open.
        _webviewController->executeScript(kCancelScript);
    }

    _lastTranscribedText = text;
    _microphoneProblem.reset();  // the microphone works again
    // Until the paste's outcome is known the bar says "Transcribing...".
    if (!storeOnly) {
        _status = DictationStatus::transcribing;
        if (wasRecording) HudService::showTranscribing();
    }
    const std::uint64_t dictation = _dictation;

    std::int64_t durationMs = 0;
    if (_recordingStartTime) durationMs = std::max<std::int64_t>(0, _loop->now() - *_recordingStartTime);
    _recordingStartTime.reset();

    // The record is stored before anything is pasted: whatever happens to
    // the paste, the text is kept. Whole milliseconds, as the store keeps
    // them: the list shows what a later load will read back.
    const std::int64_t nowMillis = _nowMicros() / 1000;
    DictationItem record(_nextRecordId(nowMillis), text, nowMillis * 1000, !storeOnly, durationMs);
    _history.insert(_history.begin(), record);
    ++_totalCount;
    notifyListeners();

    reportFailure(_historyDb->insertDictation(record), std::string(kPrefix) + "Error saving to SQLite: ");

    try {
        co_await _webviewController->executeScript(kClearEditorScript);
    } catch (...) {
        debugLog(std::string(kPrefix) + "The editor could not be cleared: " + describeError(std::current_exception()));
    }
    if (!*alive) co_return;
    // The user left the desktop meanwhile: the text is kept, nothing typed.
    if (_storeOnlyDictation == dictation) {
        debugLog(std::string(kPrefix) + "Transcript kept in the history only: the dictation ended without a paste");
        co_return;
    }

    PasteOutcome outcome = PasteOutcome::notCopied;
    times.transcriptTaken = _loop->now();
    try {
        // Whatever ends the dictation meanwhile (the desktop ends, a cancel,
        // a new dictation) holds the keys back.
        PasteRequest request{_pasteTarget,
                             [this, alive, dictation] {
                                 return *alive && _dictation == dictation && _status == DictationStatus::transcribing;
                             },
                             &times};
        outcome = co_await PasteService::copyAndAutoPaste(text, std::move(request));
    } catch (...) {
        debugLog(std::string(kPrefix) + "Copy and paste failed: " + describeError(std::current_exception()));
    }
    AppStorage::log(deliveryTimesLine(times));
    // A new dictation, a cancel or a reload while the text was on its way
    // owns the bar now.
    if (!*alive || _dictation != dictation || _status != DictationStatus::transcribing) co_return;

    Millis hold = kPastedHoldMs;
    switch (outcome) {
        case PasteOutcome::pasted:
            _status = DictationStatus::pasted;
            HudService::showPasted();
            break;
        case PasteOutcome::copiedOnly:
            _status = DictationStatus::copied;
            HudService::showCopied();
            hold = kCopiedHoldMs;
            break;
        case PasteOutcome::blank:
        case PasteOutcome::notCopied:
        case PasteOutcome::cancelled:
            // Nothing would be true to show: the text is in the history.
            debugLog(std::string(kPrefix) + "Transcript kept in the history only: the clipboard could not be set");
            _status = DictationStatus::idle;
            HudService::hide();
            notifyListeners();
            co_return;
    }
    notifyListeners();

    _pastedTimer = Timer::once(*_loop, hold, [this] {
        _pastedTimer.release();
        if (_status != DictationStatus::pasted && _status != DictationStatus::copied) return;
        _status = DictationStatus::idle;
        HudService::hide();
        notifyListeners();
    });
}

// The page was refused the microphone: nothing can be recorded, so the
// dictation ends now instead of waiting for a transcript that never comes.
void DictationController::_onMicrophoneError(const Json& message) {
    if (_status != DictationStatus::recording) {
        debugLog(std::string(kPrefix) + "Microphone message outside a recording ignored (" + toString(_status) + ")");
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
    AppStorage::log(std::string(kPrefix) + "The microphone was refused (" + name + "); the dictation ended");
    _microphoneProblem = name;
    cancelRecording();
}

void DictationController::dismissMicrophoneProblem() {
    if (!_microphoneProblem) return;
    _microphoneProblem.reset();
    notifyListeners();
}

Task<void> DictationController::cancelRecording() {
    auto alive = _alive;
    // Whatever the page still delivers for this dictation is dropped.
    _handledDictation = _dictation;
    _cancelPoll();
    try {
        co_await _webviewController->executeScript(kCancelScript);
    } catch (...) {
        debugLog(std::string(kPrefix) + "The cancel script failed: " + describeError(std::current_exception()));
    }
    if (!*alive) co_return;
    _status = DictationStatus::idle;
    _cancelPoll();
    HudService::hide();
    notifyListeners();
}

Task<void> DictationController::cancelByUser() {
    if (!inProgress()) co_return;
    auto alive = _alive;
    const std::uint64_t dictation = _dictation;
    co_await cancelRecording();
    if (*alive && _dictation == dictation && _status == DictationStatus::idle) HudService::showCancelled();
}

Task<void> DictationController::endWithoutPaste() {
    const DictationStatus status = _status;
    const std::uint64_t dictation = _dictation;
    if (!inProgress()) co_return;
    auto alive = _alive;
    // Its transcript, found already or still to come, is stored only.
    _storeOnlyDictation = dictation;
    _status = DictationStatus::idle;
    HudService::hide();
    notifyListeners();
    // Transcribing: the poll or the page's message brings the text (or the
    // poll gives up). Found already: the paste on its way is held back.
    if (status != DictationStatus::recording || _handledDictation == dictation) co_return;
    std::exception_ptr failure;
    try {
        co_await _webviewController->executeScript(kStopScript);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!*alive) co_return;
        debugLog(std::string(kPrefix) + "Stop failed: " + describeError(failure));
        // Nothing more is waited for; the page's voice input is ended.
        if (_dictation == dictation) _handledDictation = dictation;
        try {
            co_await _webviewController->executeScript(kCancelScript);
        } catch (...) {
            debugLog(std::string(kPrefix) + "The cancel script failed: " + describeError(std::current_exception()));
        }
        co_return;
    }
    // A transcript message, a new dictation or a cancel may have come meanwhile.
    if (!*alive || _dictation != dictation || _handledDictation == dictation) co_return;
    _startPollingForTranscription();
}

void DictationController::clearLastTranscribedText() {
    _lastTranscribedText.clear();
    notifyListeners();
}

// --- History ---

void DictationController::deleteItem(const std::string& id) {
    std::erase_if(_history, [&id](const DictationItem& item) { return item.id() == id; });
    if (_totalCount > 0) --_totalCount;
    notifyListeners();
    reportFailure(_historyDb->deleteDictation(id), std::string(kPrefix) + "Error deleting from SQLite: ");
}

void DictationController::clearHistory() {
    _history.clear();
    _totalCount = 0;
    notifyListeners();
    reportFailure(_historyDb->clearAll(), std::string(kPrefix) + "Error clearing SQLite: ");
}

Task<void> DictationController::reloadFromDb() { co_await _loadHistoryFromDb(); }

Task<void> DictationController::_loadHistoryFromDb() {
    auto alive = _alive;
    try {
        co_await _historyDb->pruneOldDictations();
        if (!*alive) co_return;
        std::vector<DictationItem> items = co_await _historyDb->getDictations(kHistoryPageSize, 0);
        if (!*alive) co_return;
        const std::int64_t count = co_await _historyDb->getTotalCount();
        if (!*alive) co_return;
        _totalCount = count;
        _history = std::move(items);
        _historyLoaded = true;
        // New ids stay above the stored ones even if the clock went back.
        for (const auto& item : _history) {
            std::int64_t id = 0;
            const auto& s = item.id();
            if (std::from_chars(s.data(), s.data() + s.size(), id).ec == std::errc{}) {
                _lastRecordId = std::max(_lastRecordId, id);
            }
        }
        notifyListeners();
    } catch (...) {
        if (*alive)
            debugLog(std::string(kPrefix) + "Error loading history from DB: " +
                     describeError(std::current_exception()));
    }
}

// --- Engine page ---

Task<void> DictationController::switchEngine(SpeechEngine engine) {
    if (engine == _engine) co_return;
    auto alive = _alive;
    if (_status == DictationStatus::recording) {
        co_await cancelRecording();
        if (!*alive) co_return;
    }
    _engine = engine;
    AppStorage::setSetting("speechEngine", std::string(engine.id()));
    notifyListeners();
    try {
        co_await _webviewController->loadUrl(std::string(engine.url()));
    } catch (...) {
        if (*alive) debugLog(std::string(kPrefix) + "switchEngine error: " + describeError(std::current_exception()));
    }
}

Task<void> DictationController::injectObserverScript() {
    auto alive = _alive;
    const SpeechEngine engine = _engine;
    try {
        co_await _webviewController->executeScript(_installScript(engine));
    } catch (...) {
        if (*alive)
            debugLog("Failed to inject script for " + std::string(engine.displayName()) + ": " +
                     describeError(std::current_exception()));
    }
}

Task<void> DictationController::reloadVoiceCanvas() {
    auto alive = _alive;
    try {
        if (_status == DictationStatus::recording) {
            co_await cancelRecording();
            if (!*alive) co_return;
        }
        _handledDictation = _dictation;
        _status = DictationStatus::idle;
        _lastTranscribedText.clear();
        _cancelPoll();
        HudService::hide();
        notifyListeners();
        co_await _webviewController->reload();
        AppStorage::log(std::string(kPrefix) + "Voice canvas reloaded successfully");
    } catch (...) {
        AppStorage::log(std::string(kPrefix) + "Voice canvas reload error: " + describeError(std::current_exception()));
    }
}

Task<void> DictationController::logoutEngineSession() {
    auto alive = _alive;
    BrowserControl* browser = _webviewController;
    const std::string url(_engine.url());
    try {
        co_await browser->executeScript(_logoutScript());
    } catch (...) {
        debugLog(std::string(kPrefix) + "The sign-out script failed: " + describeError(std::current_exception()));
    }
    if (!*alive) co_return;
    try {
        co_await browser->clearCookies();
    } catch (...) {
        debugLog(std::string(kPrefix) + "The engine's cookies could not be cleared: " + describeError(std::current_exception()));
    }
    if (!*alive) co_return;
    try {
        co_await browser->clearCache();
    } catch (...) {
        debugLog(std::string(kPrefix) + "The engine's cache could not be cleared: " + describeError(std::current_exception()));
    }
    if (!*alive) co_return;
    try {
        co_await browser->loadUrl(url);
    } catch (...) {
        debugLog(std::string(kPrefix) + "The engine page could not be loaded again: " + describeError(std::current_exception()));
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
        const Json parsed = parseUntrustedJson(message.value.get_ref<const std::string&>());
        if (parsed.is_discarded()) {
            debugLog(std::string(kPrefix) + "Web message that is not JSON ignored");
            return;
        }
        if (!parsed.is_object()) return;
        const auto type = parsed.find("type");
        if (type == parsed.end() || !type->is_string()) return;
        const std::string& kind = type->get_ref<const std::string&>();
        const bool microphone = kind == "MICROPHONE_ERROR";
        if (!microphone && kind != "TRANSCRIPT") return;
        // Only the selected engine's own page may speak here: a transcript is
        // pasted into whatever has the focus, and a microphone error ends the
        // dictation.
        if (originOf(message.origin) != _engine.origin()) {
            debugLog(std::string(kPrefix) + (microphone ? "Microphone" : "Transcript") +
                     " message from another origin ignored: " + message.origin);
            return;
        }
        if (microphone) {
            _onMicrophoneError(parsed);
            return;
        }
        const auto textField = parsed.find("text");
        if (textField == parsed.end() || !textField->is_string()) return;
        const std::string text(text::trimSpace(textField->get_ref<const std::string&>()));
        if (text.empty()) return;
        if (!_awaitingTranscript()) {
            debugLog(std::string(kPrefix) + "Transcript message outside a dictation ignored (" + toString(_status) +
                     ")");
            return;
        }
        _handleNewTranscription(text);
    } catch (...) {
        debugLog("Error handling web message: " + describeError(std::current_exception()));
    }
}

}  // namespace quelvar
