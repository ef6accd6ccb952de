/*
 * Turns settings values and the results of settings actions into the option rows, descriptions and
 * toast texts a user reads. The functions keep no state: they work from their arguments and the
 * two constant tables below, and leave drawing and storing to the caller. Stored texts that match
 * no known option fall back to a default row or wording, so an odd setting still gives something
 * to show.
 */
#include "views/settings_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quelvar::views::settings {

// Each row takes its trigger from kTriggerOptions by index, so reordering that table would put
// these labels and toasts on the wrong trigger.
const std::array<ShortcutOption, 3> kShortcutOptions = {{
    {kTriggerOptions[0], "Both (Caps & F8)", "Shortcut set to: Both Caps Lock & F8"},
    {kTriggerOptions[1], "Caps Lock only", "Shortcut set to: Caps Lock only"},
    {kTriggerOptions[2], "F8 only", "Shortcut set to: F8 key only"},
}};

// The Default row must stay first: pasteMethodOptionOf falls back to index 0. Its nullopt means
// that no method was chosen.
const std::array<PasteMethodOption, 5> kPasteMethodOptions = {{
    {"Default", std::nullopt},
    {"Ctrl+V", PasteMethod::ctrlV},
    {"Ctrl+Shift+V", PasteMethod::ctrlShiftV},
    {"Shift+Insert", PasteMethod::shiftInsert},
    {"Type the text", PasteMethod::typing},
}};

// An empty optional equals the first row's nullopt and so finds Default; a method without a row
// ends there too. The reference points into the constant table, so it stays valid.
const PasteMethodOption& pasteMethodOptionOf(std::optional<PasteMethod> method) {
    for (const auto& option : kPasteMethodOptions)
        if (option.method == method) return option;
    return kPasteMethodOptions[0];
}

// The match is exact, including case; an unknown text gives null, which the caller must check.
const PasteMethodOption* pasteMethodOptionNamed(std::string_view text) {
    for (const auto& option : kPasteMethodOptions)
        if (text == option.text) return &option;
    return nullptr;
}

std::string typedProgramMessage(ProgramNameProblem problem) {
    switch (problem) {
        case ProgramNameProblem::none: return {};
        case ProgramNameProblem::hasFolder: return "Type the file name only, like notepad.exe";
        case ProgramNameProblem::badCharacter: return "Not a file name: type one like notepad.exe";
        case ProgramNameProblem::tooLong:
            return "Too long: at most " + std::to_string(kProgramNameMaxChars) + " characters";
        // These two share the general hint after the switch.
        case ProgramNameProblem::empty:
        case ProgramNameProblem::notAnExe: break;
    }
    return "Type a program's file name, like notepad.exe";
}

// Entry i of items and entry i of devices describe the same choice, so every push to one needs its
// push to the other. Entry 0 is the Windows default and the only one pushed as nullopt. Before a
// list has been seen, an empty one stands in for it.
MicrophoneMenu microphoneMenu(const std::optional<MicrophoneDevice>& stored, const std::optional<MicrophoneList>& seen) {
    MicrophoneMenu menu;
    menu.items.emplace_back(kMicrophoneDefault);
    menu.devices.emplace_back(std::nullopt);
    const MicrophoneList none;
    const MicrophoneList& list = seen ? *seen : none;
    for (const MicrophoneDevice& device : list.devices) {
        if (device.name.empty()) continue;  // unnamed: the microphone is not allowed yet
        menu.items.push_back(device.name);
        menu.devices.emplace_back(device);
    }
    const MicrophoneChoice choice = chooseMicrophone(stored, list);
    switch (choice.pick) {
        case MicrophonePick::windowsDefault: break;
        case MicrophonePick::byId:
        case MicrophonePick::byName:
            // Starts at 1 because entry 0 has no device to dereference. A match by name is also
            // located through choice.id.
            for (std::size_t i = 1; i < menu.devices.size(); ++i)
                if (menu.devices[i]->id == choice.id) menu.current = int(i);
            break;
        case MicrophonePick::gone:
        case MicrophonePick::unverified:
            // The stored device is not among the listed entries, so it gets a row of its own at
            // the end and stays visible as the current choice. These picks require `stored` to
            // hold a value. An unnamed device shows its id.
            menu.items.push_back((stored->name.empty() ? stored->id : stored->name) +
                                 (choice.pick == MicrophonePick::gone ? " (not connected)" : ""));
            menu.devices.emplace_back(stored);
            menu.current = int(menu.items.size()) - 1;
            break;
    }
    // A missing device takes precedence over the permission hint.
    if (choice.pick == MicrophonePick::gone)
        menu.description = "Not connected: Windows default records until it is back.";
    else if (seen && !seen->granted)
        menu.description = "Allow the microphone once (start a dictation) to list your devices.";
    else
        menu.description = "The device your dictation records from.";
    return menu;
}

std::string microphoneToast(const std::optional<MicrophoneDevice>& device) {
    return std::string("Microphone set to: ") + (device ? (device->name.empty() ? device->id : device->name)
                                                        : std::string(kMicrophoneDefault));
}

// Decides whether one segment is lit. An exact match wins; otherwise only an option of mode `both`
// can light up, and only for a text that no option of another mode claims. An unknown "abc"
// therefore lights the `both` segment, while kTriggerCustom lights none.
bool segmentSelected(const ShortcutOption& option, std::string_view trigger) {
    if (trigger == option.option.text) return true;
    if (trigger == kTriggerCustom) return false;  // the custom row shows it
    // The engine runs any text it does not know as "both".
    if (option.option.mode != HotkeyTriggerMode::both) return false;
    for (const auto& other : kShortcutOptions)
        if (other.option.mode != HotkeyTriggerMode::both && trigger == other.option.text) return false;
    return true;
}

// Unknown texts reach the last sentence, in line with the fallback in segmentSelected.
std::string shortcutDescription(std::string_view trigger) {
    if (trigger == kTriggerF8) return "Press F8 once to start dictating, press F8 again to finish.";
    if (trigger == kTriggerCapsLock) return "Hold Caps Lock to talk, or double-tap to lock hands-free.";
    if (trigger == kTriggerCustom) return "Your own shortcut is in use: choose one of these to go back.";
    return "Use either Caps Lock (hold / double-tap) or F8 anytime.";
}

bool showsDoubleTapRow(std::string_view trigger) { return trigger != kTriggerF8; }

// Cubic ease-in-out: slow at both ends, fastest in the middle. Scrolling from 0 to 400, a quarter
// of the time gives 4 * 0.25^3 = 0.0625, so 25; three quarters gives 0.9375, so 375. Negative
// elapsed time clamps to the start.
float sectionScrollAt(float from, float target, Millis elapsed) {
    const float x = std::clamp(float(elapsed) / float(kSectionScrollMs), 0.0f, 1.0f);
    // Returns the target itself, so the scroll ends on it without rounding error.
    if (x >= 1) return target;
    const float eased = x < 0.5f ? 4 * x * x * x : 1 - std::pow(-2 * x + 2, 3.0f) / 2;
    return from + (target - from) * eased;
}

// A count of zero or less reports only the new setting; 1 gives "1 old record", 2 gives "2 old
// records".
std::string retentionToast(std::string_view option, std::int64_t removed) {
    if (removed <= 0) return "History retention set to " + std::string(option);
    return "Retention set to " + std::string(option) + ". Cleaned up " + std::to_string(removed) + " old record" +
           (removed == 1 ? "" : "s") + ".";
}

std::string exportFileName(const CivilTime& d, std::string_view format) {
    char buffer[64];
    // Month and day are padded to two digits, the year is not: year 7, month 3, day 5 gives
    // "Quelvar_History_7_03_05." and the format follows the dot.
    std::snprintf(buffer, sizeof buffer, "Quelvar_History_%lld_%02d_%02d.", static_cast<long long>(d.year), d.month,
                  d.day);
    return buffer + std::string(format);
}

std::string exportDialogTitle(std::string_view format) {
    std::string upper(format);
    // Changes ASCII letters only, whatever the locale; "csv" becomes "CSV".
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return "Save exported " + upper + " file";
}

// Cuts after the last separator of either kind, so "C:\out/a.csv" shows "a.csv"; a path without
// one is shown whole.
std::string exportedToast(std::string_view path) {
    const auto cut = path.find_last_of("\\/");
    return "Exported successfully to " + std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string importToast(std::int64_t imported) {
    if (imported <= 0) return "No valid dictations found in file.";
    return "Successfully imported " + std::to_string(imported) + " dictation" + (imported == 1 ? "" : "s") + "!";
}

// On failure the requested state is left out, since it did not take effect.
std::string startupToast(bool enabled, bool succeeded) {
    if (!succeeded) return "Could not update Windows startup setting";
    return enabled ? "Launch on startup enabled" : "Launch on startup disabled";
}

std::string trayToast(bool enabled) {
    return enabled ? "Minimize to tray on close enabled" : "Minimize to tray on close disabled";
}

std::string floatingBarToast(bool enabled) { return enabled ? "Floating bar enabled" : "Floating bar disabled"; }

std::string clipboardHistoryToast(bool keep) {
    return keep ? "Dictations will appear in clipboard history" : "Dictations are kept out of clipboard history";
}

// `inUse` matters only once a trigger is recorded. The full stop is added last so that the tap
// clause can still join the sentence.
std::string customShortcutDescription(const std::optional<HotkeyTrigger>& trigger, bool inUse) {
    if (!trigger) return "Any key or combination of your choice: hold it to talk, double-tap it to lock hands-free.";
    std::string text = trigger->text() + (inUse ? " is your shortcut: hold it to talk, double-tap it to lock hands-free"
                                                : " is recorded: hold it to talk, double-tap it to lock hands-free");
    if (trigger->tapToggles()) text += ", or press it once to start and again to finish";
    return text + ".";
}

std::string pasteLastDescription(const std::optional<HotkeyTrigger>& shortcut) {
    if (!shortcut) return "Unassigned. Pastes your newest dictation again into the window in front.";
    return shortcut->text() + " pastes your newest dictation again into the window in front.";
}

std::string customShortcutToast(const HotkeyTrigger& trigger) { return "Shortcut set to: " + trigger.text(); }

std::string pasteLastToast(const std::optional<HotkeyTrigger>& shortcut) {
    if (!shortcut) return "Paste Last Dictation shortcut removed";
    return "Paste Last Dictation shortcut set to: " + shortcut->text();
}

}  // namespace quelvar::views::settings
