#pragma once
// Test helpers shared by the native and the Windows test programs: a
// scratch folder, environment overrides, file helpers.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/env.h"
#include "wide_text.h"

namespace quelvar::testing {

// UTF-8 in and out; on Windows through the wide environment that the module
// reads.
inline void setEnv(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    const std::wstring wname = platform::widen(name);
    SetEnvironmentVariableW(wname.c_str(), value ? platform::widen(*value).c_str() : nullptr);
#else
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
#endif
}

inline std::optional<std::string> getEnvRaw(const std::string& name) { return platform::getEnv(name); }

// Restores an environment variable when it goes out of scope.
class EnvOverride {
public:
    EnvOverride(std::string name, std::optional<std::string> value) : _name(std::move(name)), _old(getEnvRaw(_name)) {
        setEnv(_name, value);
    }
    ~EnvOverride() { setEnv(_name, _old); }

private:
    std::string _name;
    std::optional<std::string> _old;
};

// A fresh folder under the system's temp folder, removed at the end.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        std::ostringstream name;
        name << "quelvar-test-" << std::hex << rd() << rd();
        _path = std::filesystem::temp_directory_path() / name.str();
        std::filesystem::create_directories(_path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

// Runs the test with the current directory moved into a folder.
class CurrentDirOverride {
public:
    explicit CurrentDirOverride(const std::filesystem::path& dir) : _old(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~CurrentDirOverride() {
        std::error_code ec;
        std::filesystem::current_path(_old, ec);
    }

private:
    std::filesystem::path _old;
};

inline void writeText(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string readText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The diagnostic log's text without each line's time and level, and without
// the default source: "2027-01-04T10:40:00.123 INFO  [App] Step 1" gives
// "Step 1", "... ERROR [Paste] x" gives "[Paste] x". Other lines (a stack
// trace's) stay as they are.
inline std::string logMessages(const std::string& text) {
    static const std::regex prefix(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} (ERROR|WARN |INFO |DEBUG) \[([^\]]+)\] )");
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        const std::string line = text.substr(at, end - at);
        std::smatch m;
        if (std::regex_search(line, m, prefix)) {
            out += (m[2] == "App" ? std::string() : "[" + m[2].str() + "] ") + m.suffix().str();
        } else {
            out += line;
        }
        if (!last) out += '\n';
        at = end + 1;
    }
    return out;
}

// The module's log file, read as logMessages gives it.
inline std::string readLogMessages(const std::filesystem::path& p) { return logMessages(readText(p)); }

}  // namespace quelvar::testing
