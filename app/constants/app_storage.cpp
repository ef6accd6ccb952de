#include "constants/app_storage.h"

#include <mutex>
#include <set>
#include <system_error>

#include "constants/app_settings.h"
#include "core/date_time.h"
#include "core/debug_log.h"

#include "platform/env.h"
#include "platform/files.h"
#include "settings_text.h"
#include "wide_text.h"

namespace quelvar {

namespace fs = std::filesystem;

fs::path AppStorage::appDirectory() {
    fs::path base;
    if (auto local = platform::getEnv("LOCALAPPDATA")) base = platform::pathFromUtf8(*local);
    else base = platform::currentDirectory();
    fs::path dir = base / "Quelvar";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) fs::create_directories(dir, ec);
    return dir;
}

namespace {
// Temporary files of a write cut short by a killed process are removed at the
// first access of each run; younger ones may belong to a write in progress.
constexpr int kStaleTemporaryAgeSeconds = 30;

void removeStaleTemporariesOnce(const fs::path& file) {
    static std::mutex mutex;
    static std::set<fs::path> done;
    std::lock_guard lock(mutex);
    if (!done.insert(file).second) return;
    platform::removeStaleTemporaryFiles(file, kStaleTemporaryAgeSeconds);
}
}  // namespace

fs::path AppStorage::settingsFile() {
    fs::path file = appDirectory() / "settings.json";
    removeStaleTemporariesOnce(file);
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        fs::path legacy = platform::currentDirectory() / "settings.json";
        if (fs::is_regular_file(legacy, ec)) {
            if (auto text = platform::readFile(legacy)) {
                try {
                    platform::writeFileAtomically(file, *text);
                } catch (...) {
                    log("Settings: the settings file of the current folder could not be copied; the defaults hold");
                }
            }
        }
    }
    return file;
}

std::optional<Json> StoredSettings::value(const std::string& key) const {
    auto it = _object.find(key);
    if (it == _object.end()) return std::nullopt;
    return *it;
}

bool StoredSettings::readBool(const std::string& key, bool whenAbsent) const {
    return settings_text::readSwitch(_object, key.c_str(), whenAbsent);
}

StoredSettings AppStorage::settingsFromText(const std::string& text) {
    using State = StoredSettings::State;
    if (auto object = settings_text::parseObject(text)) return StoredSettings(State::valid, std::move(*object));
    return StoredSettings(State::damaged, Json::object());
}

Json AppStorage::parseSettingsText(const std::string& text) { return settingsFromText(text).object(); }

StoredSettings AppStorage::readSettings() {
    try {
        const fs::path file = settingsFile();
        auto text = platform::readFile(file);
        if (!text) {
            std::error_code ec;
            const bool exists = fs::exists(file, ec);
            return StoredSettings(exists ? StoredSettings::State::damaged : StoredSettings::State::missing,
                                  Json::object());
        }
        return settingsFromText(*text);
    } catch (...) {
        return StoredSettings(StoredSettings::State::damaged, Json::object());
    }
}

bool AppStorage::readBool(const std::string& key, bool whenAbsent) {
    return readSettings().readBool(key, whenAbsent);
}

Json AppStorage::readSettingsObject() { return readSettings().object(); }

std::optional<Json> AppStorage::readSettingValue(const std::string& key) { return readSettings().value(key); }

std::string AppStorage::settingText(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::string> AppStorage::getSetting(const std::string& key) {
    try {
        auto value = readSettingValue(key);
        if (!value) return std::nullopt;
        return settingText(*value);
    } catch (...) {
        return std::nullopt;
    }
}

void AppStorage::writeSetting(const std::string& key, const Json& value) {
    fs::path file = settingsFile();
    StoredSettings stored = readSettings();
    if (stored.state() == StoredSettings::State::damaged) keepDamagedSettings(file);
    Json settings = stored.object();
    settings[key] = value;
    // Compact UTF-8; text that is not valid UTF-8 is written with U+FFFD
    // rather than failing the write.
    std::string text = settings.dump(-1, ' ', false, Json::error_handler_t::replace);
    try {
        platform::writeFileAtomically(file, text);
    } catch (const std::exception& e) {
        log("Settings: could not save " + key + ": " + e.what());
        throw;
    }
    SettingsObservers::notify(AppSettings::from(StoredSettings(StoredSettings::State::valid, std::move(settings))));
}

void AppStorage::removeSettings() {
    std::error_code ignored;
    const fs::path file = settingsFile();
    fs::remove(file, ignored);
    // A file that could not be removed still holds what readers will see.
    SettingsObservers::notify(fs::exists(file, ignored) ? AppSettings::read() : AppSettings{});
}

void AppStorage::keepDamagedSettings(const fs::path& file) {
    // The user's settings may still be read from it by hand: it is kept
    // beside the new file (one copy, the latest damaged one) before the
    // write replaces it.
    const fs::path copy = fs::path(file).concat(".damaged");
    auto bytes = platform::readFile(file);
    if (!bytes) return;
    if (platform::writeFileDurably(copy, *bytes))
        log("Settings: " + platform::pathToUtf8(file.filename()) + " could not be read; kept as " +
            platform::pathToUtf8(copy.filename()) + " and started anew");
    else
        log("Settings: " + platform::pathToUtf8(file.filename()) + " could not be read, nor copied to " +
            platform::pathToUtf8(copy.filename()));
}

void AppStorage::setSetting(const std::string& key, const std::string& value) {
    try {
        writeSetting(key, Json(value));
    } catch (...) {
        // writeSetting has logged it; this form never fails its caller.
    }
}

void AppStorage::log(const std::string& message) {
    const auto [source, text] = splitLogSource(message);
    logLine(LogLevel::info, source.empty() ? std::string_view(kLogDefaultSource) : source, text);
}

std::filesystem::path AppStorage::logFile() { return appDirectory() / "app_crash.log"; }

std::filesystem::path AppStorage::oldLogFile() { return appDirectory() / "app_crash.log.1"; }

std::string AppStorage::formatLogLine(LogLevel level, std::string_view source, std::string_view text,
                                      std::int64_t micros) {
    std::string line = datetime::formatIsoLocal(datetime::floorMillis(micros) * 1000);
    line += ' ';
    std::string levelText = logLevelName(level);
    levelText.resize(5, ' ');
    line += levelText;
    line += " [";
    line += source.empty() ? std::string_view(kLogDefaultSource) : source;
    line += "] ";
    line += text;
    line += '\n';
    return line;
}

void AppStorage::writeLogLine(LogLevel level, std::string_view source, std::string_view text) {
    static std::mutex writing;
    try {
        const std::string line = formatLogLine(level, source, text, datetime::nowMicros());
        std::lock_guard guard(writing);
        const std::filesystem::path file = logFile();
        std::error_code ec;
        const auto size = std::filesystem::file_size(file, ec);
        // Bounded: past the limit the file becomes the one old file and a new
        // one starts.
        if (!ec && size + line.size() > kLogLimitBytes) platform::replaceFile(file, oldLogFile());
        platform::appendFile(file, line);
    } catch (...) {
        // Nowhere is left to report a log line that cannot be written.
    }
}

namespace {
// The module's log lines reach the file from the first one on (the entry's,
// and those of tests that never run the entry).
[[maybe_unused]] const bool kLogFileInstalled = [] {
    setLogFileWriter(&AppStorage::writeLogLine);
    return true;
}();
}  // namespace

}  // namespace quelvar
