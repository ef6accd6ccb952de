#pragma once
// Why a dictation ended without a text: each cause with the sentence the user
// reads (toast and the dashboard's voice card), the one action that fixes it,
// and the floating bar's state for it.
#include <string_view>

namespace quelvar {

enum class DictationCause {
    none,
    pageNotLoaded,         // the engine's page is not there (yet)
    signInNeeded,          // the page asks the user to sign in
    voiceButtonMissing,    // no voice input control on the page
    microphoneRefused,     // the page was refused the microphone
    recordingDidNotBegin,  // clicked, but no live microphone within the bound
    stopButtonMissing,     // no control that ends the recording
    pageError,             // the page shows its own error message
    nothingRecognised,     // no transcript within the poll window
};

// The one thing the user can do about a cause.
enum class DictationAction { none, engineLogin, retry, otherEngine, microphoneSettings };

struct CauseInfo {
    DictationCause cause;
    std::string_view name;      // for the log, e.g. "signInNeeded"
    std::string_view sentence;  // one sentence, for the toast and the voice card
    DictationAction action;
    // What the page lacked or showed, for the log line.
    std::string_view element;
    // Whether it comes before anything was recorded. The bar says "Nothing
    // recognised" for a cause after a recording that did begin, else "Not
    // recorded – see Quelvar".
    bool beforeRecording;
};

const CauseInfo& causeInfo(DictationCause cause);
std::string_view toString(DictationCause cause);
// The button's label: "Engine Login / Setup", "Retry", "Try the other engine".
std::string_view actionLabel(DictationAction action);
// The toast: the sentence, then the action ("... – Retry").
std::string causeToast(DictationCause cause);

}  // namespace quelvar
