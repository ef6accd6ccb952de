/*
 * Turns what settings.json holds into typed values and passes changes on to those who keep a copy.
 * Reading goes key by key, so one bad value costs only its own setting. Option texts are matched
 * exactly first and by looser rules after that, ending in a default. Observers are kept by
 * ascending id, which is also the order in which they are called.
 */
#include "constants/app_settings.h"

#include <exception>
#include <map>
#include <vector>

#include "core/debug_log.h"
#include "platform/env.h"

namespace quelvar {

HotkeyTriggerMode triggerModeFromText(std::string_view text) {
    for (const TriggerOption& option : kTriggerOptions)
        if (text == option.text) return option.mode;
    // The names an older version stored.
    if (text == "f8Only") return HotkeyTriggerMode::f8Only;
    if (text == "capsLockOnly") return HotkeyTriggerMode::capsLockOnly;
    // The custom choice is not in the option table, so it is compared on its own.
    if (text == kTriggerCustom) return HotkeyTriggerMode::custom;
    return HotkeyTriggerMode::both;
}

namespace {
// Looks for the bare digits anywhere in the text: "wait 250" holds 250.
bool holds(std::string_view text, long long number) {
    return text.find(std::to_string(number)) != std::string_view::npos;
}
}  // namespace

Millis doubleTapMsFromText(std::string_view text) {
    for (const DoubleTapOption& option : kDoubleTapOptions)
        if (text == option.text) return option.ms;
    // Not an option's text: the fast and the relaxed windows by their number.
    for (const DoubleTapOption& option : {kDoubleTapOptions[0], kDoubleTapOptions[2]})
        if (holds(text, option.ms)) return option.ms;
    // The middle option was not tried above, because its 400 ms is the default anyway.
    return kDefaultDoubleTapMs;
}

int retentionDaysFromText(std::string_view text) {
    for (const RetentionOption& option : kRetentionOptions)
        if (text == option.text) return option.days;
    // Not an option's text: the first option whose number it holds.
    for (const RetentionOption& option : kRetentionOptions)
        if (option.days > 0 && holds(text, option.days)) return option.days;
    // A text without a known number falls on the side of keeping, since 0 days sets no age limit.
    return 0;
}

HotkeyTriggerMode AppSettings::triggerMode() const { return triggerModeFromText(primaryTrigger); }

Millis AppSettings::doubleTapMs() const { return doubleTapMsFromText(doubleTapSpeed); }

AppSettings AppSettings::from(const StoredSettings& stored) {
    AppSettings s;
    // The type is asked first because get<std::string>() throws on any other JSON value; a number
    // stored under a text key thus gives the fallback.
    auto text = [&](const char* key, const char* fallback) -> std::string {
        const auto value = stored.value(key);
        return value && value->is_string() ? value->get<std::string>() : std::string(fallback);
    };
    s.isDark = stored.readBool(settingKeys::isDark, false);
    if (const auto engine = stored.value(settingKeys::speechEngine)) s.speechEngine = AppStorage::settingText(*engine);
    // Held as the option text of the mode the hotkey engine runs, so the page
    // shows what the keys do ("capsLockOnly" of an older version included).
    auto trigger = [&](const char* key) -> std::optional<HotkeyTrigger> {
        const auto value = stored.value(key);
        if (!value || !value->is_string()) return std::nullopt;
        auto parsed = HotkeyTrigger::parse(value->get<std::string>());
        // A refused trigger written by hand is not taken either.
        if (parsed && hotkeyRefusal(*parsed)) return std::nullopt;
        return parsed;
    };
    // Read before the mode below, which depends on whether there is a usable custom trigger.
    s.customTrigger = trigger(settingKeys::customTrigger);
    s.pasteLastShortcut = trigger(settingKeys::pasteLastShortcut);
    s.playSounds = stored.readBool(settingKeys::playSounds, false);
    HotkeyTriggerMode mode = triggerModeFromText(text(settingKeys::primaryTrigger, kTriggerBoth));
    // "Custom shortcut" without a readable trigger is the default mode.
    if (mode == HotkeyTriggerMode::custom && !s.customTrigger) mode = HotkeyTriggerMode::both;
    // Writing the mode back as its option text gives several stored spellings a single form:
    // "f8Only" becomes "F8 only", and an unknown text becomes the one for both keys.
    switch (mode) {
        case HotkeyTriggerMode::f8Only: s.primaryTrigger = kTriggerF8; break;
        case HotkeyTriggerMode::capsLockOnly: s.primaryTrigger = kTriggerCapsLock; break;
        case HotkeyTriggerMode::both: s.primaryTrigger = kTriggerBoth; break;
        case HotkeyTriggerMode::custom: s.primaryTrigger = kTriggerCustom; break;
    }
    // This text and the next are held as stored, even when they match no option; they become
    // numbers only when doubleTapMsFromText and retentionDaysFromText are asked.
    s.doubleTapSpeed = text(settingKeys::doubleTapSpeed, kDoubleTapDefault);
    s.historyRetention = text(settingKeys::historyRetention, kRetentionDefault);
    s.showFloatingHUD = stored.readBool(settingKeys::showFloatingHUD, true);
    s.keepInTray = stored.readBool(settingKeys::keepInTray, true);
    // Set only when the key is there, so that "never chosen" stays distinct from "on".
    if (stored.value(settingKeys::launchOnStartup))
        s.launchOnStartup = stored.readBool(settingKeys::launchOnStartup, true);
    s.keepDictationsInClipboardHistory = stored.readBool(settingKeys::keepDictationsInClipboardHistory, false);
    s.debugLogToFile = stored.readBool(settingKeys::debugLogToFile, false);
    s.restoreClipboardAfterPaste = stored.readBool(settingKeys::restoreClipboardAfterPaste, true);
    // Entries are judged one by one: an empty program name or a method that is not a text drops
    // that entry and keeps the others. The method ids themselves are not checked here.
    if (const auto methods = stored.value(settingKeys::pasteMethods); methods && methods->is_object()) {
        for (const auto& [program, method] : methods->items())
            if (method.is_string() && !program.empty()) s.pasteMethods[program] = method.get<std::string>();
    }
    if (const auto microphone = stored.value(settingKeys::microphoneDevice))
        s.microphoneDevice = microphoneFromJson(*microphone);
    return s;
}

void applyDebugLogSetting(const AppSettings& settings) {
    // Read at the first call and kept for the life of the process. The variable can only add to
    // the setting: with it at 1, switching the setting off does not stop the lines.
    static const bool fromEnvironment = platform::getEnv("QUELVAR_DEBUG_LOG").value_or("") == "1";
    setDebugLinesToFile(fromEnvironment || settings.debugLogToFile);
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
    // Allocated once and never freed, so an observer can still be removed while static objects are
    // being destroyed at exit.
    static auto* list = new std::map<SettingsObservers::Id, SettingsObservers::Observer>();
    return *list;
}
// Ids count up and are not handed out twice, so removing an old id a second time cannot hit a
// newer observer.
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
    // Working from the copy also means that an observer removed during the round is still called
    // in it, while one added has to wait for the next change. What an observer captures must
    // therefore last until the round is over.
    for (const auto& entry : observers()) list.push_back(entry.second);
    for (const Observer& observer : list) {
        try {
            observer(settings);
        } catch (...) {
            // Caught for each observer on its own, so the loop carries on with the next one.
            debugLog("[Settings] an observer failed: " + describeError(std::current_exception()));
        }
    }
}

}  // namespace quelvar
