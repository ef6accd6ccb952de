#pragma once
// The module's settings, typed: one field per key of settings.json, each with
// its default and its one rule for reading what is stored. Every reader takes
// its value from here; AppStorage stays the one reader and writer of the
// file's text (unknown keys survive every write).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "constants/app_storage.h"
#include "core/loop.h"

namespace quelvar {

// Which global keys are live.
enum class HotkeyTriggerMode { both, f8Only, capsLockOnly };

// The texts the settings page stores, and the defaults shown for a key that
// is missing or not a text.
constexpr const char* kTriggerBoth = "Both (Caps Lock & F8)";
constexpr const char* kTriggerCapsLock = "Caps Lock only";
constexpr const char* kTriggerF8 = "F8 only";
constexpr const char* kDoubleTapDefault = "Normal (400 ms)";
constexpr const char* kRetentionDefault = "Keep forever";
constexpr Millis kDefaultDoubleTapMs = 400;

struct AppSettings {
    bool isDark = false;                         // isDark
    std::optional<std::string> speechEngine;     // speechEngine, as text (a non-text value in its JSON form)
    std::string primaryTrigger = kTriggerBoth;   // primaryTrigger, as the option text of its mode
    std::string doubleTapSpeed = kDoubleTapDefault;   // doubleTapSpeed
    std::string historyRetention = kRetentionDefault; // historyRetention
    bool showFloatingHUD = true;                 // showFloatingHUD
    bool keepInTray = true;                      // keepInTray
    std::optional<bool> launchOnStartup;         // launchOnStartup: none when absent (counts as on)
    bool keepDictationsInClipboardHistory = false;  // keepDictationsInClipboardHistory
    bool restoreClipboardAfterPaste = true;         // restoreClipboardAfterPaste
    // pasteMethods: the user's paste method per program, an object of
    // executable names (lower case) to method ids ("ctrlV", "ctrlShiftV",
    // "shiftInsert", "typing"); none by default.
    std::map<std::string, std::string> pasteMethods;

    // What the hotkey engine makes of the two texts above.
    HotkeyTriggerMode triggerMode() const;
    Millis doubleTapMs() const;

    // The settings as stored (defaults for every missing or unreadable value).
    static AppSettings from(const StoredSettings& stored);
    // The settings file, read now. Never fails.
    static AppSettings read();
};

// What keeps a setting in memory (the floating bar's and the clipboard's
// switches, the hotkeys' mode and speed, the launch choice, the host's
// close-to-tray) is told of every change of the file: after each write and
// after the factory reset removed it, so that every reader then sees what
// the file holds (the defaults once it is gone). Observers run on the thread
// that changed the file, in the order they were added; one that fails is
// logged and the others still run.
class SettingsObservers {
public:
    using Observer = std::function<void(const AppSettings&)>;
    using Id = std::uint64_t;
    static Id add(Observer observer);
    static void remove(Id id);
    // Tells every observer what the file now holds (the writer passes what
    // it wrote, so no observer reads the file again).
    static void notify(const AppSettings& settings);
};

// "F8 only"/"f8Only" and "Caps Lock only"/"capsLockOnly" give their modes;
// any other text gives both.
HotkeyTriggerMode triggerModeFromText(std::string_view text);
// 250 for a text that contains "250", else 600 for one that contains "600",
// else 400: the option texts ("Fast (250 ms)") carry their window.
Millis doubleTapMsFromText(std::string_view text);

}  // namespace quelvar
