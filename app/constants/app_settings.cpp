#include "constants/app_settings.h"

#include <exception>
#include <map>
#include <vector>

#include "core/debug_log.h"

namespace quelvar {

HotkeyTriggerMode triggerModeFromText(std::string_view text) {
    if (text == "F8 only" || text == "f8Only") return HotkeyTriggerMode::f8Only;
    if (text == "Caps Lock only" || text == "capsLockOnly") return HotkeyTriggerMode::capsLockOnly;
    return HotkeyTriggerMode::both;
}

Millis doubleTapMsFromText(std::string_view text) {
    if (text.find("250") != std::string_view::npos) return 250;
    if (text.find("600") != std::string_view::npos) return 600;
    return kDefaultDoubleTapMs;
}

HotkeyTriggerMode AppSettings::triggerMode() const { return triggerModeFromText(primaryTrigger); }

Millis AppSettings::doubleTapMs() const { return doubleTapMsFromText(doubleTapSpeed); }

AppSettings AppSettings::from(const StoredSettings& stored) {
    AppSettings s;
    auto text = [&](const char* key, const char* fallback) -> std::string {
        const auto value = stored.value(key);
        return value && value->is_string() ? value->get<std::string>() : std::string(fallback);
    };
    s.isDark = stored.readBool("isDark", false);
    if (const auto engine = stored.value("speechEngine")) s.speechEngine = AppStorage::settingText(*engine);
    // Held as the option text of the mode the hotkey engine runs, so the page
    // shows what the keys do ("capsLockOnly" of an older version included).
    switch (triggerModeFromText(text("primaryTrigger", kTriggerBoth))) {
        case HotkeyTriggerMode::f8Only: s.primaryTrigger = kTriggerF8; break;
        case HotkeyTriggerMode::capsLockOnly: s.primaryTrigger = kTriggerCapsLock; break;
        case HotkeyTriggerMode::both: s.primaryTrigger = kTriggerBoth; break;
    }
    s.doubleTapSpeed = text("doubleTapSpeed", kDoubleTapDefault);
    s.historyRetention = text("historyRetention", kRetentionDefault);
    s.showFloatingHUD = stored.readBool("showFloatingHUD", true);
    s.keepInTray = stored.readBool("keepInTray", true);
    if (stored.value("launchOnStartup")) s.launchOnStartup = stored.readBool("launchOnStartup", true);
    s.keepDictationsInClipboardHistory = stored.readBool("keepDictationsInClipboardHistory", false);
    s.restoreClipboardAfterPaste = stored.readBool("restoreClipboardAfterPaste", true);
    if (const auto methods = stored.value("pasteMethods"); methods && methods->is_object()) {
        for (const auto& [program, method] : methods->items())
            if (method.is_string() && !program.empty()) s.pasteMethods[program] = method.get<std::string>();
    }
    return s;
}

AppSettings AppSettings::read() {
    try {
        return from(AppStorage::readSettings());
    } catch (const std::exception&) {
        return AppSettings{};  // out of memory while reading: the defaults hold
    }
}

namespace {
std::map<SettingsObservers::Id, SettingsObservers::Observer>& observers() {
    static auto* list = new std::map<SettingsObservers::Id, SettingsObservers::Observer>();
    return *list;
}
SettingsObservers::Id nextObserverId = 1;
}  // namespace

SettingsObservers::Id SettingsObservers::add(Observer observer) {
    const Id id = nextObserverId++;
    observers().emplace(id, std::move(observer));
    return id;
}

void SettingsObservers::remove(Id id) { observers().erase(id); }

void SettingsObservers::notify(const AppSettings& settings) {
    if (observers().empty()) return;
    // Copied first: an observer may add or remove observers.
    std::vector<Observer> list;
    for (const auto& entry : observers()) list.push_back(entry.second);
    for (const Observer& observer : list) {
        try {
            observer(settings);
        } catch (...) {
            debugLog("[Settings] an observer failed: " + describeError(std::current_exception()));
        }
    }
}

}  // namespace quelvar
