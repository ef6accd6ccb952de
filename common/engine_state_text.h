#pragma once
// What every place that shows the speech engine's state says of it: the
// module's top bar, dashboard chip, hero and voice card, and the host's tray
// tooltip. UTF-8.
#include <cstdint>
#include <optional>

#include "host_messages.h"

namespace quelvar {

// "Engine ready", "Sign in needed – open Engine Login / Setup", "Voice input
// not found on the page – try Retry or the other engine", "Engine page not
// loaded" (lost or unavailable), and "Engine starting…".
inline const char* engineStateText(EngineState state) {
    switch (state) {
        case EngineState::starting: return "Engine starting\xE2\x80\xA6";
        case EngineState::ready: return "Engine ready";
        case EngineState::signInNeeded: return "Sign in needed \xE2\x80\x93 open Engine Login / Setup";
        case EngineState::voiceInputMissing:
            return "Voice input not found on the page \xE2\x80\x93 try Retry or the other engine";
        case EngineState::lost:
        case EngineState::unavailable: return "Engine page not loaded";
    }
    return "Engine page not loaded";
}

// The state's name, for the log: "starting", "ready", "signInNeeded"...
inline const char* engineStateName(EngineState state) {
    switch (state) {
        case EngineState::starting: return "starting";
        case EngineState::ready: return "ready";
        case EngineState::signInNeeded: return "signInNeeded";
        case EngineState::voiceInputMissing: return "voiceInputMissing";
        case EngineState::lost: return "lost";
        case EngineState::unavailable: return "unavailable";
    }
    return "unknown";
}

// A WM_ENGINE_STATE wParam as a state; nothing for a number no state has.
inline std::optional<EngineState> engineStateFromMessage(std::uintptr_t wParam) {
    if (wParam > static_cast<std::uintptr_t>(EngineState::unavailable)) return std::nullopt;
    return static_cast<EngineState>(wParam);
}

}  // namespace quelvar
