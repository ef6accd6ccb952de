/*
 * Numbers the frames backtrace() finds, at most 48, starting one past skipFrames to leave out this
 * function itself.
 */
#include "platform/stack_trace.h"

#include <execinfo.h>

#include <cstdlib>

namespace quelvar::platform {

std::string currentStackTrace(int skipFrames) {
    void* frames[48];
    int n = backtrace(frames, 48);
    char** names = backtrace_symbols(frames, n);
    std::string out;
    for (int i = skipFrames + 1; i < n; ++i) {
        out += "#" + std::to_string(i - skipFrames - 1) + " " + (names ? names[i] : "?") + "\n";
    }
    // backtrace_symbols() allocates the array and its strings as one block, so one free() releases
    // both.
    std::free(names);
    return out;
}

}  // namespace quelvar::platform
