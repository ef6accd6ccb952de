/*
 * Sends the line twice: converted to wide text for the debugger, and as its original bytes to
 * standard error.
 */
#include <windows.h>

#include <cstdio>

#include "platform/console.h"
#include "wide_text.h"

namespace quelvar::platform {
void writeDebugLine(const std::string& line) {
    std::wstring w = widen(line + "\n");
    OutputDebugStringW(w.c_str());
    std::fprintf(stderr, "%s\n", line.c_str());
}
}  // namespace quelvar::platform
