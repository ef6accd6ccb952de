#pragma once
// The module's side of close-to-tray: the "keep running in the tray"
// preference in the settings file, and WM_KEEP_IN_TRAY to the host.
#include <optional>

#include "constants/app_settings.h"
#include "platform/user32.h"

namespace quelvar {

class TrayService {
public:
    // The stored preference; true without a file or key, false for a value
    // that is not JSON true.
    static bool getKeepInTray();

    // Stores the preference and tells the host through the window active on
    // this thread (nothing is posted when there is none). Never fails.
    static void setKeepInTray(bool value);

    // The settings file changed (a write, the factory reset): when the
    // stored preference is not the one the host was last told, the host is
    // told again. The host keeps its own until then.
    static void onSettingsChanged(const AppSettings& settings);

    static void _resetForTests() { _toldHost.reset(); }

private:
    static std::optional<bool> _toldHost;  // what the host was last told
    static void _tellHost(bool value);

};

}  // namespace quelvar
