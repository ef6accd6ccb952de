#pragma once
// The floating status window: a small pill above the taskbar of the monitor
// under the pointer that shows the dictation state without ever taking the
// focus, sized for that monitor's DPI. Drawn with GDI; driven by WM_HUD_STATE through the main window.
#include <windows.h>

#include <functional>

#include "host_logic.h"

namespace quelvar {

class FloatingHud {
public:
    static constexpr UINT_PTR kAnimTimer = 101;  // repaint tick
    static constexpr UINT_PTR kHideTimer = 102;  // auto-hide after "pasted"

    // Registers the class and creates the hidden window (once).
    static void Create(HINSTANCE instance);
    // Applies a HudState value (0 hidden, 1 listening, 2 transcribing,
    // 3 pasted, 4 copied but not pasted, 5 starting, 6 not recorded,
    // 7 nothing recognised; anything else: the empty pill). No-op without a window.
    static void SetState(int state);
    // Told of every change of state, also when the bar hides by itself.
    static void OnStateChanged(std::function<void(int state)> callback);
    // Stops the timers and destroys the window.
    static void Destroy();

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    static void Paint(HDC dc, const host::PillMetrics& pill);
    static void ApplyRegion();

    static HWND window_;
    static host::PillMetrics pill_;  // size at the DPI of the monitor it is on
    static int state_;
    static std::function<void(int)> on_state_;
    static int frame_;
    static UINT_PTR anim_timer_;
    static UINT_PTR hide_timer_;
};

}  // namespace quelvar
