#pragma once
// The module's settings, typed: one field per key of settings.json (its name
// from setting_keys.h), each with its default and its one rule for reading
// what is stored. Every reader takes
// its value from here; AppStorage stays the one reader and writer of the
// file's text (unknown keys survive every write).
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "constants/app_storage.h"
#include "setting_keys.h"
#include "core/loop.h"
#include "models/hotkey_trigger.h"
#include "models/microphone_device.h"

namespace quelvar {

// Which global keys are live.
// `custom`: the key or combination the user recorded (customTrigger).
enum class HotkeyTriggerMode { both, f8Only, capsLockOnly, custom };

// The option texts the settings page shows and stores, each with what it
// stands for; the page lists them in this order. Readers turn a stored text
// into its value here, never by looking into the text themselves.
constexpr const char* kTriggerBoth = "Both (Caps Lock & F8)";
constexpr const char* kTriggerCapsLock = "Caps Lock only";
constexpr const char* kTriggerF8 = "F8 only";
struct TriggerOption {
    const char* text;
    HotkeyTriggerMode mode;
};
inline constexpr std::array<TriggerOption, 3> kTriggerOptions = {{
    {kTriggerBoth, HotkeyTriggerMode::both},
    {kTriggerCapsLock, HotkeyTriggerMode::capsLockOnly},
    {kTriggerF8, HotkeyTriggerMode::f8Only},
}};

struct DoubleTapOption {
    const char* text;
    Millis ms;  // the double-tap window
};
inline constexpr std::array<DoubleTapOption, 3> kDoubleTapOptions = {{
    {"Fast (250 ms)", 250},
    {"Normal (400 ms)", 400},
    {"Relaxed (600 ms)", 600},
}};

struct RetentionOption {
    const char* text;
    int days;  // how long a dictation is kept; 0: for ever
};
inline constexpr std::array<RetentionOption, 4> kRetentionOptions = {{
    {"7 days", 7},
    {"30 days", 30},
    {"90 days", 90},
    {"Keep forever", 0},
}};

// The defaults shown for a key that is missing or not a text.
constexpr const char* kDoubleTapDefault = kDoubleTapOptions[1].text;
constexpr Millis kDefaultDoubleTapMs = kDoubleTapOptions[1].ms;
constexpr const char* kRetentionDefault = kRetentionOptions[3].text;
constexpr const char* kTriggerCustom = "Custom shortcut";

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
    bool debugLogToFile = false;                 // debugLogToFile: debug lines go to the log file too
    // customTrigger: the recorded trigger, in its text form ("Right Ctrl");
    // none when absent or not a trigger. Live while primaryTrigger is
    // "Custom shortcut".
    std::optional<HotkeyTrigger> customTrigger;
    // pasteLastShortcut: the shortcut that pastes the newest dictation
    // again; none (unassigned) when absent.
    std::optional<HotkeyTrigger> pasteLastShortcut;
    bool playSounds = false;  // playSounds
    bool restoreClipboardAfterPaste = true;         // restoreClipboardAfterPaste
    // pasteMethods: the user's paste method per program, an object of
    // executable names (lower case) to method ids ("ctrlV", "ctrlShiftV",
    // "shiftInsert", "typing"); none by default.
    std::map<std::string, std::string> pasteMethods;
    // microphoneDevice: the chosen microphone, an object {"name","id"}; none
    // ("Windows default") when absent or not such an object.
    std::optional<MicrophoneDevice> microphoneDevice;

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

// Debug lines go to the log file too when `settings` ask for it or the
// environment variable QUELVAR_DEBUG_LOG is 1.
void applyDebugLogSetting(const AppSettings& settings);

// "F8 only"/"f8Only" and "Caps Lock only"/"capsLockOnly" give their modes,
// "Custom shortcut" gives custom; any other text gives both.
HotkeyTriggerMode triggerModeFromText(std::string_view text);
// The window of a double-tap option's text. A text of no option (an older
// or edited file) gives 250 when it contains "250", else 600 when it
// contains "600", else 400.
Millis doubleTapMsFromText(std::string_view text);
// The days of a retention option's text (0: for ever). A text of no option
// gives 7 when it contains "7", else 30 or 90 when it contains those, else 0.
int retentionDaysFromText(std::string_view text);

}  // namespace quelvar
