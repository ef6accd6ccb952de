#pragma once
// The calling thread's stack as text, one frame per line, for crash lines.
#include <string>

namespace quelvar::platform {

std::string currentStackTrace(int skipFrames = 0);

}  // namespace quelvar::platform
