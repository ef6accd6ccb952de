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

// The speech engine's page as the screens show it: starting (or started
// again), ready, or failed with a notice.
enum class EngineState { starting, ready, failed };
inline EngineState engineStateOf(bool ready, bool hasError) {
    return ready ? EngineState::ready : hasError ? EngineState::failed : EngineState::starting;
}

}  // namespace quelvar
