#pragma once
// Child processes, started directly (never through a command shell), whose
// exit codes come back as a Task on the UI loop. Waiting happens on a
// worker thread, so the loop never blocks.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/loop.h"
#include "core/task.h"

namespace quelvar::platform {

// A process that could not be started, or did not exit in time.
class ProcessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One argument quoted by the Windows command-line rules (those of
// CommandLineToArgvW and the C runtime): quoted when empty or when it holds
// white space or a double quote; a double quote is escaped with a
// backslash, and backslashes are doubled where they precede a quote.
std::string quoteWindowsArgument(std::string_view argument);

// Splits the arguments of a command line (the part after the program) by
// the same rules; quoteWindowsArgument's output, joined with spaces, splits
// back into the arguments it was made from.
std::vector<std::string> splitWindowsArguments(std::string_view arguments);

// The full command line: the program (always quoted; it may hold no double
// quote) and each argument quoted as above. Throws ProcessError for an
// empty program or one with a double quote or a NUL in it, and for an
// argument with a NUL.
std::string buildWindowsCommandLine(const std::string& program, const std::vector<std::string>& arguments);

// The full path of a tool in the system folder ("reg" ->
// C:\Windows\system32\reg.exe), so no copy in the current or the program's
// folder is picked up instead.
std::string systemProgramPath(const std::string& name);

// The full path of the running program file.
std::string executablePath();

// Starts `program` with `arguments` and resolves with its exit code on
// `loop`. Fails with ProcessError when it cannot be started, or when it has
// not exited after `timeoutMs` (it is then terminated). The loop looks at
// the child from a timer; a loop destroyed first takes the wait with it (the
// task then never completes and the child runs on).
Task<int> runProcess(const std::string& program, const std::vector<std::string>& arguments, Millis timeoutMs,
                     Loop& loop);
Task<int> runProcess(const std::string& program, const std::vector<std::string>& arguments, Millis timeoutMs);

}  // namespace quelvar::platform
