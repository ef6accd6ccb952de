#pragma once
#include <string>

namespace quelvar::platform {
// Writes one line to the debugger console (Windows) or standard error.
void writeDebugLine(const std::string& line);
}
