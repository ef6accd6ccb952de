/*
 * Answers each question about a cause from one constant table. causeInfo finds the row, toString
 * and causeToast read it, and actionLabel turns its action into button text. The views point into
 * string literals, so they stay valid after the call.
 */
#include "services/dictation_cause.h"

#include <string>

namespace quelvar {

namespace {

using C = DictationCause;
using A = DictationAction;

// The last flag matters only once a recording began: pageError can come before or after that, so
// it is false and the controller's recorded flag decides what the bar says.
constexpr CauseInfo kCauses[] = {
    {C::none, "none", "", A::none, "", false},
    {C::pageNotLoaded, "pageNotLoaded", "Not recorded: the speech engine's page is not loaded.", A::retry,
     "the engine page (not loaded or its functions missing)", true},
    {C::signInNeeded, "signInNeeded", "Not recorded: the speech engine's page asks you to sign in.",
     A::engineLogin, "a sign-in prompt is shown", true},
    {C::voiceButtonMissing, "voiceButtonMissing",
     "Not recorded: the speech engine's page has no voice input button.", A::otherEngine,
     "the voice input button", true},
    {C::microphoneRefused, "microphoneRefused", "Not recorded: Quelvar can't use the microphone.",
     A::microphoneSettings, "the microphone (refused)", true},
    {C::recordingDidNotBegin, "recordingDidNotBegin",
     "Not recorded: the speech engine did not start recording.", A::retry,
     "a live microphone track or the page's stop control", true},
    {C::stopButtonMissing, "stopButtonMissing",
     "Not recorded: the speech engine's page has no button to stop the recording.", A::otherEngine,
     "the stop button", false},
    {C::pageError, "pageError", "Not recorded: the speech engine's page shows an error.", A::retry,
     "an error or alert element is shown", false},
    {C::nothingRecognised, "nothingRecognised", "Nothing was recognised.", A::retry,
     "the transcript (none in the editor within the poll window)", false},
};

}  // namespace

const CauseInfo& causeInfo(DictationCause cause) {
    for (const auto& info : kCauses)
        if (info.cause == cause) return info;
    // A cause without a row gets the first one, so none must stay at the top; the rest may stand
    // in any order.
    return kCauses[0];
}

std::string_view toString(DictationCause cause) { return causeInfo(cause).name; }

std::string_view actionLabel(DictationAction action) {
    switch (action) {
        case A::engineLogin: return "Engine Login / Setup";
        case A::retry: return "Retry";
        case A::otherEngine: return "Try the other engine";
        case A::microphoneSettings: return "Open microphone settings";
        case A::none: break;
    }
    return "";
}

std::string causeToast(DictationCause cause) {
    const CauseInfo& info = causeInfo(cause);
    std::string text(info.sentence);
    const std::string_view action = actionLabel(info.action);
    // For nothingRecognised this gives "Nothing was recognised. – Retry"; for none both parts are
    // empty, so the toast is too.
    if (!action.empty()) text += std::string(" \u2013 ") + std::string(action);
    return text;
}

}  // namespace quelvar
