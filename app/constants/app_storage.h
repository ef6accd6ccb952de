#pragma once
// The module's data folder, its settings file and its diagnostic log.
//
// Settings are read from the file whenever they are needed; every writer
// rewrites the whole file by one rule (readSettingsObject + set one key +
// compact JSON, replaced atomically). Readers fall back to their defaults on
// any failure; writers never fail the caller.
#include <filesystem>
#include <optional>
#include <string>

#include "core/json.h"

namespace quelvar {

class AppStorage {
public:
    // LOCALAPPDATA\Quelvar, or .\Quelvar when LOCALAPPDATA is not set;
    // created (with parents) when missing; a failure to create is ignored.
    static std::filesystem::path appDirectory();

    // <data folder>\settings.json. When it does not exist and settings.json
    // exists in the current directory, that file's text is copied in first.
    static std::filesystem::path settingsFile();

    // The value of `key` as text (strings as they are, other values in their
    // JSON form); none when the file is missing, unreadable, not a JSON
    // object, or lacks the key. Never fails.
    static std::optional<std::string> getSetting(const std::string& key);

    // Stores the text `value` under `key`. Never fails.
    static void setSetting(const std::string& key, const std::string& value);

    // Appends `message` and a line feed to the diagnostic log. Never fails.
    static void log(const std::string& message);

    // --- The shared rule, used by every reader and writer of the file ---

    // The settings object, or an empty object when the file is missing,
    // unreadable, not JSON or not an object.
    static Json readSettingsObject();

    // The raw JSON value of `key`, or none (same fallbacks as above).
    static std::optional<Json> readSettingValue(const std::string& key);

    // Read-modify-write of one key. Throws on a write failure so writers that
    // report errors can; the file is then left as it was.
    static void writeSetting(const std::string& key, const Json& value);

    // Turns the text of a settings file into the settings object (empty on
    // any damage). Exposed for tests.
    static Json parseSettingsText(const std::string& text);

    // A JSON value turned into text as getSetting reports it.
    static std::string settingText(const Json& value);
};

}  // namespace quelvar
