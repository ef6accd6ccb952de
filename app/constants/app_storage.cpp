#include "constants/app_storage.h"

#include "platform/env.h"
#include "platform/files.h"
#include "platform/text.h"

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

fs::path AppStorage::settingsFile() {
    fs::path file = appDirectory() / "settings.json";
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        fs::path legacy = platform::currentDirectory() / "settings.json";
        if (fs::is_regular_file(legacy, ec)) {
            if (auto text = platform::readFile(legacy)) {
                try {
                    platform::writeFileAtomically(file, *text);
                } catch (...) {
                }
            }
        }
    }
    return file;
}

Json AppStorage::parseSettingsText(const std::string& text) {
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_object()) return parsed;
    return Json::object();
}

Json AppStorage::readSettingsObject() {
    try {
        fs::path file = settingsFile();
        auto text = platform::readFile(file);
        if (!text) return Json::object();
        return parseSettingsText(*text);
    } catch (...) {
        return Json::object();
    }
}

std::optional<Json> AppStorage::readSettingValue(const std::string& key) {
    Json settings = readSettingsObject();
    auto it = settings.find(key);
    if (it == settings.end()) return std::nullopt;
    return *it;
}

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
    Json settings = readSettingsObject();
    settings[key] = value;
    // Compact UTF-8; text that is not valid UTF-8 is written with U+FFFD
    // rather than failing the write.
    std::string text = settings.dump(-1, ' ', false, Json::error_handler_t::replace);
    platform::writeFileAtomically(file, text);
}

void AppStorage::setSetting(const std::string& key, const std::string& value) {
    try {
        writeSetting(key, Json(value));
    } catch (...) {
    }
}

void AppStorage::log(const std::string& message) {
    try {
        platform::appendFile(appDirectory() / "app_crash.log", message + "\n");
    } catch (...) {
    }
}

}  // namespace quelvar
