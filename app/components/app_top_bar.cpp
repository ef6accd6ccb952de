/*
 * Turns the page, the engine's state and the recording flag into the strings and the glow size the
 * top bar shows. The functions keep nothing between calls, so the result depends on the arguments
 * alone.
 */
#include "components/app_top_bar.h"

#include <cmath>

namespace quelvar {

PageTitle pageTitle(AppPage page) {
    switch (page) {
    case AppPage::dashboard: return {"Dashboard", "Speak anywhere in Windows and the text is typed for you."};
    case AppPage::history: return {"History", "Everything you have dictated, ready to copy."};
    case AppPage::statistics: return {"Statistics", "See how much you dictate and how much time it saves."};
    case AppPage::settings: return {"Settings", "Shortcut, dictation and microphone preferences."};
    case AppPage::about: return {"About", "Application specifications and developer information."};
    }
    return {"", ""};
}

std::string statusPillText(bool isRecording, HotkeyTriggerMode mode, EngineState engine,
                           const std::string& customKey) {
    // Comes before the recording and mode checks, so an engine that is not ready hides the
    // shortcut even while recording.
    if (engine != EngineState::ready) return engineStateText(engine);
    const char* dot = " \xC2\xB7 ";  // " · "
    if (mode == HotkeyTriggerMode::custom) return std::string(isRecording ? "Listening" : "Ready") + dot + customKey;
    // A single key is named while recording: a mode that reads "Caps Lock / F8" when idle reads
    // "Caps Lock" here.
    if (isRecording) return std::string("Listening") + dot + (mode == HotkeyTriggerMode::f8Only ? "F8" : "Caps Lock");
    const char* keys = mode == HotkeyTriggerMode::f8Only         ? "F8"
                       : mode == HotkeyTriggerMode::capsLockOnly ? "Caps Lock"
                                                                 : "Caps Lock / F8";
    return std::string("Ready") + dot + keys;
}

float pulseValue(Millis elapsedMs) {
    // The remainder of a negative number is negative in C++, which would take the glow below 2.0.
    if (elapsedMs < 0) elapsedMs = 0;
    const Millis period = AppTopBar::kPulsePeriodMs;
    // A triangle wave over 2400 ms: at 1800 ms the phase is on its way down, t is (2400 - 1800) /
    // 1200 = 0.5 and the result 4.0.
    Millis phase = elapsedMs % (2 * period);
    float t = phase < period ? float(phase) / period : float(2 * period - phase) / period;
    return 2.0f + 4.0f * t;
}

}  // namespace quelvar
