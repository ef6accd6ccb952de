#pragma once
// The host's start-up trace: app_crash.log in the working directory (the
// executable's folder). Every line is appended, flushed and the file closed
// again, so the trace survives a crash one line later.
#include <string>

namespace quelvar {

// Appends `line` and a line feed. A line that cannot be written is dropped.
void RunnerLog(const std::string& line);

}  // namespace quelvar
