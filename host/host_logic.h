#pragma once
// The host's decisions that need no window: start-hidden flags, the
// keep-in-tray setting, DPI scaling of the first geometry, the floating
// pill's placement, level bars and timer changes. Header-only and free of
// Windows headers, so the unit tests run it on every platform.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "settings_text.h"

namespace quelvar::host {

inline constexpr std::string_view kStartHiddenFlags[] = {"--startup", "--minimized", "--tray"};

// True when one whole argument is a start-hidden flag.
inline bool HasStartHiddenArgument(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments)
        for (std::string_view flag : kStartHiddenFlags)
            if (argument == flag) return true;
    return false;
}

// True when the raw command line holds a start-hidden flag anywhere, even
// inside a longer word.
inline bool CommandLineMentionsStartHidden(std::wstring_view command_line) {
    for (const wchar_t* flag : {L"--startup", L"--minimized", L"--tray"})
        if (command_line.find(flag) != std::wstring_view::npos) return true;
    return false;
}

// Keep-in-tray as the host's settings.json gives it, by the module's rule
// for the same key: the JSON true keeps it on, any other value turns it off;
// a text without the key, or one that is not a JSON object, leaves `current`.
inline bool KeepInTrayFromSettingsText(std::string_view text, bool current) {
    const auto object = settings_text::parseObject(text);
    return object ? settings_text::readSwitch(*object, "keepInTray", current) : current;
}

// A logical coordinate or length at `dpi`, truncated.
inline int ScaleForDpi(int logical, unsigned dpi) { return static_cast<int>(logical * (dpi / 96.0)); }

struct PillPlace {
    int x;
    int y;
};
inline constexpr int kPillWidth = 168;
inline constexpr int kPillHeight = 32;

// The pill's top-left corner: centred on the work area, 48 px above its
// bottom (the pill's bottom edge is 16 px above it).
inline PillPlace PillPlacement(int work_left, int work_right, int work_bottom) {
    return {work_left + (work_right - work_left - kPillWidth) / 2, work_bottom - 48};
}

// Height of level bar `index` (0..3) at animation frame `frame`: 4..16.
inline int LevelBarHeight(int index, int frame) {
    double wave = (std::sin(0.95 * index + 0.12 * frame) + 1.0) * 0.5;
    return 4 + static_cast<int>(12.0 * wave);
}

// What a new state does to the pill's two timers.
enum class AnimTimer { keep, start30, start40, stop };
enum class HideTimer { keep, stop, start };
struct HudTimerChange {
    AnimTimer anim;
    HideTimer hide;
    bool operator==(const HudTimerChange&) const = default;
};

inline HudTimerChange HudTimersFor(int state, bool anim_running) {
    switch (state) {
        case 0: return {AnimTimer::stop, HideTimer::stop};
        case 1: return {anim_running ? AnimTimer::keep : AnimTimer::start30, HideTimer::stop};
        case 2: return {anim_running ? AnimTimer::keep : AnimTimer::start40, HideTimer::stop};
        case 3: return {AnimTimer::stop, HideTimer::start};  // a repeated 3 restarts the hide
        case 4: return {AnimTimer::stop, HideTimer::start};
        default: return {AnimTimer::keep, HideTimer::keep};
    }
}

// How long the pill stays after a state that hides by itself: "Copied –
// press Ctrl+V" asks the user to act and stays longer than "Pasted".
inline unsigned HudHideDelayMs(int state) { return state == 4 ? 4000u : 1400u; }

// Keeps the notification-area icon there. The shell may refuse the add at
// start (at sign-in it is not ready yet), and it forgets every icon when it
// restarts (it then broadcasts "TaskbarCreated"). Each step takes whether
// the add it follows succeeded and answers whether the retry timer runs.
class TrayIconKeeper {
public:
    static constexpr int kRetries = 10;
    static constexpr unsigned kRetryMs = 2000;

    // After the add at window creation, or after one on "TaskbarCreated"
    // (the icon is gone with the old shell): a refusal starts the retries.
    bool Added(bool added) {
        added_ = added;
        retries_left_ = added ? 0 : kRetries;
        return !added;
    }
    // After the add of a retry: true while it should go on.
    bool Retried(bool added) {
        added_ = added;
        if (added || retries_left_ <= 0) {
            retries_left_ = 0;
            return false;
        }
        return --retries_left_ > 0;
    }
    bool added() const { return added_; }

private:
    bool added_ = false;
    int retries_left_ = 0;
};

}  // namespace quelvar::host
