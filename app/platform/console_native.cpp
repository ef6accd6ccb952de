/*
 * Prints up to the first NUL in the line, then a newline.
 */
#include <cstdio>

#include "platform/console.h"

namespace quelvar::platform {
void writeDebugLine(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }
}  // namespace quelvar::platform
