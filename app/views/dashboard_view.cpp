/*
 * Works out what the dashboard says and carries out its actions, without drawing. The free
 * functions turn history, dictation status and engine state into texts and enum values, and keep
 * nothing between calls. DashboardViewState holds the few flags that outlast a frame, and its
 * handlers change them, call the controller and raise toasts. A changed flag is followed by
 * ui::requestFrame, so the next frame shows it. Timers and waits go through _lifetime because they
 * come back later and touch members.
 */
#include "views/dashboard_view.h"

#include <cmath>

#include "core/date_time.h"
#include "core/frame_request.h"
#include "core/unicode_text.h"
#include "platform/clipboard.h"
#include "platform/shell_open.h"
#include "views/dictation_formats.h"

namespace quelvar {

TodayFigures todayFigures(const std::vector<DictationItem>& history, std::int64_t nowMicros) {
    const CivilTime now = datetime::toLocal(nowMicros);
    // Cuts the local date down to 00:00 and converts it back, rather than subtracting 24 hours: at
    // 15:30 on 4 March the limit is 00:00 on 4 March. There is no upper limit, so a record stamped
    // later than nowMicros counts too.
    const std::int64_t midnight = datetime::fromLocal(CivilTime{now.year, now.month, now.day, 0, 0, 0, 0});
    TodayFigures f;
    double wpmSum = 0;
    for (const DictationItem& item : history) {
        if (item.timestamp() <= midnight) continue;
        ++f.dictations;
        f.words += item.wordCount();
        wpmSum += item.wpm();
    }
    // Each dictation weighs the same, however long it is: 100 and 121 wpm average 110.5 and show
    // as 111. With no dictations the division is skipped and speed stays 0.
    if (f.dictations > 0) f.speed = std::llround(wpmSum / double(f.dictations));
    return f;
}

// `key` is used in custom mode alone; the other modes name their keys themselves. `both` leaves
// the switch by its break and takes the two returns at the end.
KeyHints keyHints(HotkeyTriggerMode mode, bool rec, const std::string& key) {
    using P = HintPart;
    switch (mode) {
    case HotkeyTriggerMode::custom:
        if (rec)
            return {"Speak naturally. Release " + key + ", or press it again to finish.",
                    {P{"Release ", false}, P{key, true}, P{" or press it again to finish", false}}};
        return {"Hold " + key + " to talk, or double-tap it to lock hands-free.",
                {P{"Hold ", false}, P{key, true}, P{" or double-tap ", false}, P{key, true}, P{" to lock", false}}};
    case HotkeyTriggerMode::f8Only:
        if (rec) return {"Speak naturally. Press F8 again to finish and paste.", {P{"Press ", false}, P{"F8", true}, P{" to finish & paste", false}}};
        return {"Press F8 anywhere in Windows, or click the microphone to dictate.",
                {P{"Shortcut key: ", false}, P{"F8", true}, P{" anywhere in Windows", false}}};
    case HotkeyTriggerMode::capsLockOnly:
        if (rec)
            return {"Speak naturally. Release Caps Lock, or tap it again to finish.",
                    {P{"Release ", false}, P{"Caps Lock", true}, P{" or press ", false}, P{"Caps Lock", true},
                     P{" to finish", false}}};
        return {"Hold Caps Lock to talk, or double-tap to lock hands-free.",
                {P{"Hold ", false}, P{"Caps Lock", true}, P{" or double-tap ", false}, P{"Caps Lock", true},
                 P{" to lock", false}}};
    case HotkeyTriggerMode::both:
        break;
    }
    if (rec)
        return {"Speak naturally. Release Caps Lock, or press F8 to finish.",
                {P{"Release ", false}, P{"Caps Lock", true}, P{" or press ", false}, P{"F8", true},
                 P{" to finish", false}}};
    return {"Use Caps Lock or F8 in any app, or click the microphone.",
            {P{"Hold or double-tap ", false}, P{"Caps Lock", true}, P{" or press ", false}, P{"F8", true}}};
}

// Recording wins over the engine's state here, while statusChip asks the engine first. Recording
// with a starting engine therefore gives the title "Listening" and the chip "Engine Starting".
std::string heroTitle(bool isRecording, EngineState engine) {
    if (isRecording) return "Listening\xE2\x80\xA6";
    return engine == EngineState::ready ? "Ready to dictate" : engineStateText(engine);
}

EngineLayer engineLayer(EngineState engine) {
    // Tested before enginePageUp, so a starting engine gets the connecting layer whatever that
    // function says of it.
    if (engine == EngineState::starting) return EngineLayer::connecting;
    return enginePageUp(engine) ? EngineLayer::page : EngineLayer::notice;
}

StatusChip statusChip(DictationStatus status, EngineState engine) {
    if (engine == EngineState::starting) return {"Engine Starting\xE2\x80\xA6", ChipTone::info};
    if (engineFailed(engine)) return {engineStateText(engine), ChipTone::danger};
    if (status == DictationStatus::recording) return {"Listening\xE2\x80\xA6", ChipTone::accent};
    if (status == DictationStatus::transcribing) return {"Transcribing\xE2\x80\xA6", ChipTone::info};
    // Reached when the engine is neither starting nor failed and no dictation is under way.
    return {engineStateText(EngineState::ready), ChipTone::success};
}

// The order is the priority: live work hides an older problem, and a problem hides the last text.
// The drawing code dereferences the problem and the cause on the strength of the result, so
// `microphone` and `failure` may be returned only when their optional is set.
CanvasBody canvasBody(DictationStatus status, const std::string& last,
                      const std::optional<std::string>& microphoneProblem, std::optional<DictationCause> failure) {
    if (status == DictationStatus::recording) return CanvasBody::listening;
    if (status == DictationStatus::transcribing) return CanvasBody::transcribing;
    if (microphoneProblem) return CanvasBody::microphone;
    // A refused microphone has its own body above. If that problem is no longer set, the cause
    // alone falls through to the pad or the idle body.
    if (failure && *failure != DictationCause::none && *failure != DictationCause::microphoneRefused)
        return CanvasBody::failure;
    if (!text::trimSpace(last).empty()) return CanvasBody::pad;
    return CanvasBody::idle;
}

// The names are those a browser's getUserMedia rejects with. A name not listed, NotAllowedError or
// an empty one included, gets the permission text at the end.
MicrophoneNotice microphoneNotice(const std::string& name) {
    if (name == "NotFoundError" || name == "DevicesNotFoundError" || name == "OverconstrainedError")
        return {"No microphone found",
                "Windows reports no microphone Quelvar can use. Connect one or pick it as the input device in "
                "Windows' sound settings, then dictate again."};
    if (name == "NotReadableError" || name == "TrackStartError" || name == "AbortError")
        return {"The microphone could not be started",
                "Another program may be using it. Close that program or check the device in Windows' privacy "
                "settings, then dictate again."};
    return {"Windows is blocking the microphone",
            "Quelvar could not record. Turn on \"Microphone access\" and \"Let desktop apps access your "
            "microphone\" in Windows' privacy settings, then dictate again."};
}

std::string padBadge(std::string_view text) {
    return std::to_string(DictationItem::countWords(text)) + " words \xE2\x80\xA2 " + std::to_string(utf16Length(text)) +
           " chars";
}

// The controller may be null, so the handlers test it before use. The loop is kept as a reference
// and must outlive this object.
DashboardViewState::DashboardViewState(PageContext context, Options options)
    : _controller(context.controller),
      _loop(context.loop ? *context.loop : Loop::current()),
      _onToast(std::move(context.onToast)),
      _setClipboard(std::move(options.setClipboard)) {}

DashboardViewState::~DashboardViewState() = default;

// The callers go on without the system copy's result, so the toast and the mark do not wait for
// it.
void DashboardViewState::_putOnClipboard(const std::string& text) {
    if (_setClipboard) _setClipboard(text);
    else platform::setClipboardText(text, _loop).unawaited("DashboardView", "copying a dictation");
}

void DashboardViewState::_copyItem(const DictationItem& item) {
    _putOnClipboard(item.text());
    // A multiset: a second copy's mark outlives the first copy's timer only
    // as long as described here (the first timer removes the id).
    _copiedIds.insert(item.id());
    ui::requestFrame();
    _toast("Copied to clipboard");
    // The timer needs its own copy of the id, because the item is only borrowed for this call.
    // Copies at 0 and 1000 ms both lose their mark at 1400 ms.
    const std::string id = item.id();
    _loop.startTimer(kCopiedMs, _lifetime.bind([this, id] {
        _copiedIds.erase(id);  // every mark of the id: the first timer ends them all
        ui::requestFrame();
    }));
}

void DashboardViewState::_copyPadText(const std::string& text) {
    if (text.empty()) return;
    _putOnClipboard(text);
    _padCopied = true;
    ui::requestFrame();
    _toast("Copied to clipboard");
    // One flag serves every copy of the pad, so a second copy does not extend the mark: after
    // copies at 0 and 1000 ms it goes out at 1400 ms.
    _loop.startTimer(kCopiedMs, _lifetime.bind([this] {
        _padCopied = false;
        ui::requestFrame();
    }));
}

void DashboardViewState::_openMicrophoneSettings() {
    // Windows opens its Settings app at the page; nobody waits for it.
    if (!platform::openAddress(kMicrophoneSettingsUri)) _toast("Windows' microphone settings could not be opened");
}

void DashboardViewState::_dismissMicrophoneProblem() {
    if (_controller) _controller->dismissMicrophoneProblem();
}

void DashboardViewState::_clearPad() {
    if (_controller) _controller->clearLastTranscribedText();
    _toast("Dictation pad cleared");
}

void DashboardViewState::_revealEngine() {
    _engineHidden = false;
    ui::requestFrame();
}

// Sets the flag only; _drawVoiceCard reads it and takes the browser off the screen.
void DashboardViewState::_hideEngine() {
    _engineHidden = true;
    ui::requestFrame();
    _toast("Speech Engine locked in background");
}

Task<void> DashboardViewState::_onEngineSelected(std::optional<SpeechEngine> engine) {
    // Choosing the engine already in use ends here, without a switch or a toast.
    if (!engine || !_controller || *engine == _controller->engine()) co_return;
    const std::string name(engine->displayName());
    // If the switch throws, the exception leaves through the task and the toast is not shown.
    co_await _lifetime.guard(_controller->switchEngine(*engine));
    ui::requestFrame();
    _toast("Switched to " + name);
}

Task<void> DashboardViewState::_handleReloadVoiceCanvas() {
    if (_isReloading) co_return;
    // Set before the first wait, so a second call during the reload returns at the top.
    _isReloading = true;
    ui::requestFrame();
    _toast("Reloading Voice Canvas...");
    try {
        if (_controller) co_await _lifetime.guard(_controller->reloadVoiceCanvas());
        // Keeps the spinner up for at least 600 ms, even when the reload finishes at once or there
        // is no controller.
        co_await _lifetime.guard(delay(kReloadSettleMs, _loop));
        _toast("Voice Canvas reloaded");
    } catch (...) {
        debugLog("[DashboardView] The Voice Canvas could not be reloaded: " + describeError(std::current_exception()));
    }
    // Stands after the try block so that a failed reload clears the flag too; otherwise each later
    // reload would be turned away.
    _isReloading = false;
    ui::requestFrame();
}

std::string browserBackendLabel(BrowserBackend backend) {
    switch (backend) {
        case BrowserBackend::webView2: return "Engine view: WebView2";
        case BrowserBackend::devTools: return "Engine view: browser window";
        case BrowserBackend::none: return "Engine view: no browser";
    }
    // For a value outside the enum. The switch has no default, so a compiler can warn when a new
    // backend is not handled.
    return {};
}

}  // namespace quelvar
