#pragma once
// The module's side of the floating status bar: posts WM_HUD_STATE to the
// host's main window, and keeps the "show floating bar" preference.
#include "constants/app_settings.h"
#include "host_messages.h"
#include "platform/user32.h"
#include "services/lazy_value.h"

namespace quelvar {

class HudService {
public:
    static void hide();  // sent whatever the preference says
    // Any state: hidden whatever the preference says, the others when on.
    static void show(HudState state);
    static void setEnabled(bool value);
    static void setHwnd(platform::WindowHandle hwnd);

    // Whether states other than hide are sent (read from the settings file
    // at first use).
    static bool enabled() { return _enabled.get(); }
    // The settings file changed (a write, the factory reset): the switch
    // follows it, and the bar goes when it is now off.
    static void onSettingsChanged(const AppSettings& settings);

    static void _send(int state);
    static platform::WindowHandle _getHwnd();
    static bool _loadEnabled();
    static void _resetForTests();

    static platform::WindowHandle _hwnd;
    static LazyValue<bool> _enabled;
};

}  // namespace quelvar
