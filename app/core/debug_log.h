#pragma once
// The debug console: one line per call, prefixed by its source
// ("[HistoryDB] ..."), handed to a sink. The module's entry points the sink at
// the debugger's console; tests capture the lines through their own.
#include <exception>
#include <functional>
#include <string>

namespace quelvar {

void debugLog(const std::string& line);

// The text of an error for a log line ("unknown error" when it carries none).
std::string describeError(std::exception_ptr error);

// Replaces the sink (nullptr: the lines go nowhere).
void setDebugSink(std::function<void(const std::string&)> sink);

}  // namespace quelvar
