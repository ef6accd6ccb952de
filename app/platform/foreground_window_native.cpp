// Natively the foreground window is the stand-in's.
#include "platform/foreground_window.h"
#include "platform/stand_in.h"

namespace quelvar::platform {

std::optional<ForegroundWindow> foregroundWindow() { return standin::foregroundWindow(); }

std::vector<std::string> runningProgramExecutables() { return standin::runningProgramExecutables(); }

}  // namespace quelvar::platform
