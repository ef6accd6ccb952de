#include "core/debug_log.h"

#include <atomic>
#include <mutex>

namespace quelvar {

namespace {

// Lines may come from worker threads; the sinks are replaced only at start-up
// and in tests, under the same lock.
std::mutex& lock() {
    static std::mutex m;
    return m;
}
std::function<void(const std::string&)>& debugSink() {
    static std::function<void(const std::string&)> s;
    return s;
}
LogFileWriter& fileWriter() {
    static LogFileWriter w;
    return w;
}
std::atomic<bool> g_debugToFile{false};

}  // namespace

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::error: return "ERROR";
        case LogLevel::warning: return "WARN";
        case LogLevel::info: return "INFO";
        case LogLevel::debug: return "DEBUG";
    }
    return "INFO";
}

std::pair<std::string_view, std::string_view> splitLogSource(std::string_view line) {
    if (line.size() < 4 || line[0] != '[') return {{}, line};
    const auto close = line.find("] ");
    if (close == std::string_view::npos || close < 2) return {{}, line};
    const std::string_view source = line.substr(1, close - 1);
    if (source.find_first_of("[] \n") != std::string_view::npos) return {{}, line};
    return {source, line.substr(close + 2)};
}

void logLine(LogLevel level, std::string_view source, std::string_view text) {
    try {
        std::function<void(const std::string&)> sink;
        LogFileWriter writer;
        {
            std::lock_guard guard(lock());
            sink = debugSink();
            if (level != LogLevel::debug || g_debugToFile) writer = fileWriter();
        }
        if (sink) sink(source.empty() ? std::string(text) : "[" + std::string(source) + "] " + std::string(text));
        if (writer) writer(level, source, text);
    } catch (...) {
        // Nowhere is left to report a log line that cannot be written.
    }
}

void debugLog(const std::string& line) {
    const auto [source, text] = splitLogSource(line);
    logLine(LogLevel::debug, source, text);
}

std::string describeError(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        // Not an exception type: the text below names it.
    }
    return "unknown error";
}

void setDebugSink(std::function<void(const std::string&)> s) {
    std::lock_guard guard(lock());
    debugSink() = std::move(s);
}

void setLogFileWriter(LogFileWriter writer) {
    std::lock_guard guard(lock());
    fileWriter() = std::move(writer);
}

void setDebugLinesToFile(bool on) { g_debugToFile = on; }
bool debugLinesToFile() { return g_debugToFile; }

}  // namespace quelvar
