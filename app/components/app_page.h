#pragma once
// The five pages of the window, as the sidebar, the top bar and the shell
// name them, and the speech engine's state as they all show it.
#include <string>

namespace quelvar {

enum class AppPage { dashboard, history, statistics, settings, about };
inline constexpr AppPage kAllPages[] = {AppPage::dashboard, AppPage::history, AppPage::statistics,
                                        AppPage::settings, AppPage::about};

// "AppPage.dashboard" etc.
std::string toString(AppPage page);

// The speech engine's page as the screens show it (the top bar's pill, the
// dashboard's chip, hero and voice card): starting (or started again);
// ready; the page asks to sign in; the page has no voice input; the page is
// lost (it stopped, or did not load); no browser for it at all.
enum class EngineState { starting, ready, signInNeeded, voiceInputMissing, lost, unavailable };
inline EngineState engineStateOf(bool ready, bool hasError) {
    return ready ? EngineState::ready : hasError ? EngineState::unavailable : EngineState::starting;
}
// Neither starting nor ready: dictation cannot work until the user acts.
inline bool engineFailed(EngineState state) {
    return state != EngineState::starting && state != EngineState::ready;
}
// What every place that shows the engine says: "Engine ready", "Sign in
// needed – open Engine Login / Setup", "Voice input not found on the page –
// try Retry or the other engine", "Engine page not loaded" (lost or
// unavailable), and "Engine starting…".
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

}  // namespace quelvar
