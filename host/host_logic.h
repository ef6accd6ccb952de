#pragma once
// The host's decisions that need no window: start-hidden flags, the
// keep-in-tray setting, DPI scaling of the first geometry, the floating
// pill's placement, level bars and timer changes. Header-only and free of
// Windows headers, so the unit tests run it on every platform.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "engine_state_text.h"
#include "setting_keys.h"
#include "settings_text.h"
#include "wide_text.h"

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
    return object ? settings_text::readSwitch(*object, settingKeys::keepInTray, current) : current;
}

// A logical coordinate or length at `dpi`, truncated.
inline int ScaleForDpi(int logical, unsigned dpi) { return static_cast<int>(logical * (dpi / 96.0)); }

// The main window's smallest client area in logical pixels, the screens'
// narrowest layout: the 236 px sidebar, the pages' two 32 px margins and the
// 560 px the dashboard's hero card needs (its microphone, title and three
// figure tiles), by 600 px that keep the top bar, the hero card and the top of
// the voice card in view. The module's layout arithmetic names the same figures
// (a unit test holds them equal). With the frame, 900 px of window width stays
// reachable at 100 %.
inline constexpr int kMinimumClientWidth = 860;
inline constexpr int kMinimumClientHeight = 600;

// A window's place and size on the screen, in physical pixels.
struct ScreenRect {
    int x;
    int y;
    int width;
    int height;
    bool operator==(const ScreenRect&) const = default;
};

// The first main window: the logical origin and size at `dpi`, made no larger
// than the monitor's work area and moved inside it, so that a large logical
// size at a high scale never runs off the screen.
inline ScreenRect FitToWorkArea(int logical_x, int logical_y, int logical_width, int logical_height, unsigned dpi,
                                int work_left, int work_top, int work_right, int work_bottom) {
    const int work_width = work_right - work_left;
    const int work_height = work_bottom - work_top;
    ScreenRect r{ScaleForDpi(logical_x, dpi), ScaleForDpi(logical_y, dpi), ScaleForDpi(logical_width, dpi),
                 ScaleForDpi(logical_height, dpi)};
    if (work_width <= 0 || work_height <= 0) return r;  // no work area known: as asked
    if (r.width > work_width) r.width = work_width;
    if (r.height > work_height) r.height = work_height;
    if (r.x + r.width > work_right) r.x = work_right - r.width;
    if (r.y + r.height > work_bottom) r.y = work_bottom - r.height;
    if (r.x < work_left) r.x = work_left;
    if (r.y < work_top) r.y = work_top;
    return r;
}

struct PillPlace {
    int x;
    int y;
};
inline constexpr int kPillWidth = 168;
inline constexpr int kPillHeight = 32;
inline constexpr int kPillBottomGap = 48;

// The pill's size at its monitor's DPI: 168 x 32 logical pixels, its corner
// radius, text and gap above the work area's bottom all scaled by DPI / 96.
struct PillMetrics {
    int width;
    int height;
    int corner;  // the diameter of the rounded ends (the region's ellipse)
    int text_px;
    int bottom_gap;
    double scale;  // drawing scale from the 168 x 32 design
    bool operator==(const PillMetrics&) const = default;
};

inline PillMetrics PillMetricsFor(unsigned dpi) {
    if (dpi == 0) dpi = 96;
    return {ScaleForDpi(kPillWidth, dpi), ScaleForDpi(kPillHeight, dpi), ScaleForDpi(32, dpi), ScaleForDpi(12, dpi),
            ScaleForDpi(kPillBottomGap, dpi), dpi / 96.0};
}

// The pill's top-left corner: centred on the work area, its gap above its
// bottom (at 96 DPI the pill's bottom edge is 16 px above it).
inline PillPlace PillPlacement(int work_left, int work_right, int work_bottom, const PillMetrics& pill) {
    return {work_left + (work_right - work_left - pill.width) / 2, work_bottom - pill.bottom_gap};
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
        case 5: return {AnimTimer::stop, HideTimer::stop};  // "Starting..." is never held
        case 6:
        case 7: return {AnimTimer::stop, HideTimer::start};  // the failures hold, then hide
        case 8: return {AnimTimer::stop, HideTimer::start};
        default: return {AnimTimer::keep, HideTimer::keep};
    }
}

// How long the pill stays after a state that hides by itself: "Copied –
// press Ctrl+V" asks the user to act and stays longer than "Pasted".
// "Not recorded – see Quelvar" and "Nothing recognised" hold 3 s;
// "Cancelled" only confirms the key: one second.
inline unsigned HudHideDelayMs(int state) {
    if (state == 4) return 4000u;
    if (state == 6 || state == 7) return 3000u;
    if (state == 8) return 1000u;
    return 1400u;
}

// What the floating bar's state is called for screen readers (its live
// region), and empty while the bar is hidden.
inline std::wstring_view HudStateSpoken(int state) {
    switch (state) {
        case 1: return L"Listening";
        case 2: return L"Transcribing";
        case 3: return L"Pasted to Cursor";
        case 4: return L"Copied \u2013 press Ctrl+V";
        case 5: return L"Starting";
        case 6: return L"Not recorded \u2013 see Quelvar";
        case 7: return L"Nothing recognised";
        case 8: return L"Cancelled";
        default: return {};
    }
}

// The notification-area icon's tooltip: the dictation's state while the
// floating bar shows one ("Quelvar - Listening"); otherwise the speech
// engine's state as the main window shows it ("Quelvar – Sign in needed
// – open Engine Login / Setup"), and only the program's name while the
// engine is ready.
inline constexpr std::wstring_view kTrayTooltip = L"Quelvar - Voice Dictation for Windows";
inline std::wstring TrayTooltipFor(int hudState, EngineState engine = EngineState::ready) {
    const std::wstring_view spoken = HudStateSpoken(hudState);
    if (!spoken.empty()) return L"Quelvar - " + std::wstring(spoken);
    if (engine == EngineState::ready) return std::wstring(kTrayTooltip);
    return L"Quelvar \u2013 " + platform::widen(engineStateText(engine));
}

// What the tooltip names: the bar's last state and the engine's last state
// (ready until the module tells another).
struct TrayTooltipState {
    int hud = 0;
    EngineState engine = EngineState::ready;
    std::wstring Text() const { return TrayTooltipFor(hud, engine); }
};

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
