#pragma once
// The diagnostic log's front: every line has a level and a source
// ("Dictation", "Browser", ...). Every line goes to the debug sink (the
// debugger's console, or a test's capture); error, warning and info lines
// also go to the log file (its writer is installed by AppStorage, which owns
// the file), debug lines only while debug lines are switched on.
//
//   logError("Paste", "the clipboard could not be set: ...")
//   logInfo("Startup", "Torva main: Step 1")
//   logDebug("Browser", "CDP connected")      (debug)
//   debugLog("[Browser] CDP connected")       (debug; "[Source] " leads)
//   AppStorage::log("[Hotkeys] F8 claimed")   (info; "[Source] " leads)
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace quelvar {

enum class LogLevel { error, warning, info, debug };

// "ERROR", "WARN", "INFO", "DEBUG".
const char* logLevelName(LogLevel level);

// One line for `level` from `source`. Never fails.
void logLine(LogLevel level, std::string_view source, std::string_view text);
inline void logError(std::string_view source, std::string_view text) { logLine(LogLevel::error, source, text); }
inline void logWarning(std::string_view source, std::string_view text) { logLine(LogLevel::warning, source, text); }
inline void logInfo(std::string_view source, std::string_view text) { logLine(LogLevel::info, source, text); }
inline void logDebug(std::string_view source, std::string_view text) { logLine(LogLevel::debug, source, text); }

// A debug line written "[Source] text" (the form of the module's older
// calls); the leading "[Source] " becomes the line's source.
void debugLog(const std::string& line);

// "[Source] text" -> {"Source", "text"}; a line without a leading "[...] "
// gives an empty source and the whole line.
std::pair<std::string_view, std::string_view> splitLogSource(std::string_view line);

// The text of an error for a log line ("unknown error" when it carries none).
std::string describeError(std::exception_ptr error);

// Replaces the debug sink, which sees each line as "[Source] text"
// (nullptr: the lines go nowhere).
void setDebugSink(std::function<void(const std::string&)> sink);

// Replaces the writer of the log file (nullptr: file lines go nowhere).
using LogFileWriter = std::function<void(LogLevel, std::string_view source, std::string_view text)>;
void setLogFileWriter(LogFileWriter writer);

// Debug lines go to the file too while this is on (off at the start).
void setDebugLinesToFile(bool on);
bool debugLinesToFile();

}  // namespace quelvar
