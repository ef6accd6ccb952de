#pragma once
// The window the user works in: which program owns it, so a paste can tell
// whether the program in front is still the one the dictation was meant
// for, and which keys that program takes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/user32.h"

namespace quelvar::platform {

struct ForegroundWindow {
    WindowHandle window = 0;     // the foreground window itself
    WindowHandle rootOwner = 0;  // the top of its owner chain (a dialog's main window)
    std::uint32_t processId = 0; // 0: unknown
    std::string className;       // the foreground window's class
    std::string executable;      // its process's file name in lower case ("notepad.exe"); empty: unknown

    // A popup or dialog of the same program is the same target.
    bool sameProgramAs(const ForegroundWindow& other) const {
        if (processId != 0 && other.processId != 0) return processId == other.processId;
        return rootOwner == other.rootOwner;
    }
};

// The foreground window now; none when there is none (the lock screen, the
// secure desktop, a moment between two windows).
std::optional<ForegroundWindow> foregroundWindow();

// The executables (lower case, each once, sorted) of the programs that show
// a visible titled top-level window now: what the user can pick from.
std::vector<std::string> runningProgramExecutables();

}  // namespace quelvar::platform
