// Natively child processes are the stand-in's: tests decide their exit
// codes, failures to start and hangs.
#include <unistd.h>

#include <climits>

#include "platform/processes.h"
#include "platform/stand_in.h"

namespace quelvar::platform {

std::string systemProgramPath(const std::string& name) { return standin::systemProgramPath(name); }

std::string executablePath() {
    if (standin::desktop().executablePath) return *standin::desktop().executablePath;
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

Task<int> runProcess(const std::string& program, const std::vector<std::string>& arguments, Millis timeoutMs,
                     Loop& loop) {
    return standin::runProcess(program, arguments, timeoutMs, loop);
}

}  // namespace quelvar::platform
