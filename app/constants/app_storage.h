#pragma once
// The module's data folder, its settings file and its diagnostic log.
//
// Settings are read from the file whenever they are needed; every writer
// rewrites the whole file by one rule (readSettingsObject + set one key +
// compact JSON, replaced atomically). Readers fall back to their defaults on
// any failure; writers never fail the caller.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/debug_log.h"
#include "core/json.h"
#include "settings_text.h"

namespace quelvar {

// One read of the settings file and the typed look-ups every reader uses.
class StoredSettings {
public:
    enum class State { missing, valid, damaged };

    StoredSettings() = default;
    StoredSettings(State state, Json object) : _state(state), _object(std::move(object)) {}

    // No file; a JSON object; or a file that could not be read, is not JSON,
    // is not an object or is nested too deeply.
    State state() const { return _state; }
    bool damaged() const { return _state == State::damaged; }

    // The object (empty unless the state is valid).
    const Json& object() const { return _object; }

    // The raw value of `key`, or none.
    std::optional<Json> value(const std::string& key) const;

    // The JSON true gives true, any other present value false; `whenAbsent`
    // when the key is missing (so also without a file or with a damaged one).
    bool readBool(const std::string& key, bool whenAbsent) const;

private:
    State _state = State::missing;
    Json _object = Json::object();
};

class AppStorage {
public:
    // LOCALAPPDATA\Quelvar, or .\Quelvar when LOCALAPPDATA is not set;
    // created (with parents) when missing; a failure to create is ignored.
    static std::filesystem::path appDirectory();

    // <data folder>\settings.json. When it does not exist and settings.json
    // exists in the current directory, that file's text is copied in first.
    // At the first access of a run, temporary files that a killed writer left
    // beside it are removed.
    static std::filesystem::path settingsFile();

    // The value of `key` as text (strings as they are, other values in their
    // JSON form); none when the file is missing, unreadable, not a JSON
    // object, or lacks the key. Never fails.
    static std::optional<std::string> getSetting(const std::string& key);

    // Stores the text `value` under `key`. Never fails.
    static void setSetting(const std::string& key, const std::string& value);

    // An info line in the diagnostic log; a leading "[Source] " names its
    // source ("App" without one). Never fails. (Errors: logError, warnings:
    // logWarning, detail: debugLog; see core/debug_log.h.)
    static void log(const std::string& message);

    // --- The diagnostic log: <data folder>\app_crash.log ---
    // One line an entry, "2027-01-04T10:40:00.123 ERROR [Dictation] text";
    // past kLogLimitBytes the file becomes app_crash.log.1 (the one old file,
    // replaced each time) and a new file starts.
    static constexpr std::uintmax_t kLogLimitBytes = 1024 * 1024;
    static constexpr const char* kLogDefaultSource = "App";
    static std::filesystem::path logFile();
    static std::filesystem::path oldLogFile();
    static std::string formatLogLine(LogLevel level, std::string_view source, std::string_view text,
                                     std::int64_t micros);
    // The log's file writer (installed at start-up). Never fails.
    static void writeLogLine(LogLevel level, std::string_view source, std::string_view text);

    // --- The shared rule, used by every reader and writer of the file ---

    // Deeper nesting than this marks the file as damaged.
    static constexpr int kMaxDepth = settings_text::kMaxDepth;

    // The file, read once. Never fails.
    static StoredSettings readSettings();

    // readSettings().readBool(key, whenAbsent).
    static bool readBool(const std::string& key, bool whenAbsent);

    // The settings object, or an empty object when the file is missing,
    // unreadable, not JSON or not an object.
    static Json readSettingsObject();

    // The raw JSON value of `key`, or none (same fallbacks as above).
    static std::optional<Json> readSettingValue(const std::string& key);

    // Read-modify-write of one key. A write failure is written to the
    // diagnostic log and thrown, so writers that report errors can; the file
    // is then left as it was. A file that cannot be read is kept as
    // settings.json.damaged before it is replaced.
    static void writeSetting(const std::string& key, const Json& value);

    // Deletes the settings file (the factory reset): every reader sees the
    // defaults again until the next write. Never fails.
    static void removeSettings();

    // Turns the text of a settings file into the settings object (empty on
    // any damage). Exposed for tests.
    static Json parseSettingsText(const std::string& text);
    // The same, telling a damaged text from a valid one.
    static StoredSettings settingsFromText(const std::string& text);

    // A JSON value turned into text as getSetting reports it.
    static std::string settingText(const Json& value);

private:
    // Copies a settings file that cannot be read to "<name>.damaged" (one
    // copy, replaced by the next) and logs it.
    static void keepDamagedSettings(const std::filesystem::path& file);
};

}  // namespace quelvar
