#pragma once
// The debug console: one line per call, prefixed by its source
// ("[HistoryDB] ..."). Tests may capture the lines through a sink.
#include <exception>
#include <functional>
#include <string>

namespace quelvar {

void debugLog(const std::string& line);

// The text of an error for a log line ("unknown error" when it carries none).
std::string describeError(std::exception_ptr error);

// Replaces the sink (nullptr restores the default console output).
void setDebugSink(std::function<void(const std::string&)> sink);

}  // namespace quelvar
