#pragma once
// The top bar: the page's title and subtitle; on the dashboard the status
// pill (state and shortcut) and the voice button.
#include <functional>
#include <string>

#include "components/app_page.h"
#include "core/loop.h"
#include "services/hotkey_service.h"
#include "theme/app_colors.h"

namespace quelvar {

struct PageTitle {
    const char* title;
    const char* subtitle;
};
PageTitle pageTitle(AppPage page);

// "Listening · Caps Lock", "Ready · Caps Lock / F8", ...; while the engine
// is not ready, that instead.
// `customKey`: the custom trigger's name, shown in the custom mode.
std::string statusPillText(bool isRecording, HotkeyTriggerMode mode, EngineState engine = EngineState::ready,
                           const std::string& customKey = "");

// The status dot's glow while recording: 2.0 to 6.0 and back, 1200 ms each
// way, `elapsedMs` after the bar was created.
float pulseValue(Millis elapsedMs);

class AppTopBar {
public:
    static constexpr Millis kPulsePeriodMs = 1200;
    static constexpr Millis kFillMs = 200;
    static constexpr float kHeight = 84;

    explicit AppTopBar(Loop& loop) : _loop(loop), _createdAt(loop.now()) {}

    // Draws into [x, x + width) from y, kHeight high.
    void draw(AppPage currentPage, bool isRecording, const std::function<void()>& onToggleRecording,
              const AppColors& colors, float x, float y, float width, EngineState engine = EngineState::ready);

private:
    Loop& _loop;
    Millis _createdAt;
    bool _lastRecording = false;
    Millis _recordingChangedAt = -(Millis(1) << 40);
};

}  // namespace quelvar
