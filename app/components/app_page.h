#pragma once
// The five pages of the window, as the sidebar, the top bar and the shell
// name them, and the speech engine's state as they all show it.
#include <string>

#include "engine_state_text.h"

namespace quelvar {

enum class AppPage { dashboard, history, statistics, settings, about };
inline constexpr AppPage kAllPages[] = {AppPage::dashboard, AppPage::history, AppPage::statistics,
                                        AppPage::settings, AppPage::about};

// "AppPage.dashboard" etc.
std::string toString(AppPage page);

// The speech engine's state (EngineState, shared with the host) as the
// screens show it: the top bar's pill, the dashboard's chip, hero and voice
// card.
inline EngineState engineStateOf(bool ready, bool hasError) {
    return ready ? EngineState::ready : hasError ? EngineState::unavailable : EngineState::starting;
}
// Neither starting nor ready: dictation cannot work until the user acts.
inline bool engineFailed(EngineState state) {
    return state != EngineState::starting && state != EngineState::ready;
}

}  // namespace quelvar
