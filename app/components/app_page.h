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

// The speech engine's state (EngineState, shared with the host) with its
// cause, as the main screen keeps it and every place shows it: the top bar's
// pill, the dashboard's chip, hero and voice card, the tray's tooltip. For
// `unavailable` the cause is the notice the voice card shows with its Retry;
// for the others it is what the log says of the change (why the page counts
// as lost, why the engine is starting again), or empty.
struct EngineStatus {
    EngineState state = EngineState::starting;
    std::string cause;
};
// The browser runs with a page, whatever the page's health: the dashboard
// can show it, and a health check can read it.
inline bool enginePageUp(EngineState state) {
    return state != EngineState::starting && state != EngineState::unavailable;
}
// Neither starting nor ready: dictation cannot work until the user acts.
inline bool engineFailed(EngineState state) {
    return state != EngineState::starting && state != EngineState::ready;
}

}  // namespace quelvar
