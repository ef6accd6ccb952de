/*
 * Holds the settings page's state and carries out its choices. The constructor loads the fields
 * from the stored settings and the services; after that a setter typically changes its field, asks
 * for a frame, hands the value to the service or the storage and shows a toast. Work that waits
 * runs as coroutines: those that may outlive the page keep what they need in parameters or locals,
 * and waits followed by a change to the page's fields go through _lifetime. Export, import and
 * reset are free functions for that reason, with thin methods around them that hold the busy
 * flags.
 */
#include "views/settings_view.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "constants/app_storage.h"
#include "core/date_time.h"
#include "core/debug_log.h"
#include "core/frame_request.h"
#include "platform/file_dialogs.h"
#include "platform/foreground_window.h"
#include "platform/files.h"
#include "wide_text.h"
#include "services/dictation_controller.h"
#include "services/history/history_database_service.h"
#include "services/hotkey_service.h"
#include "services/hud_service.h"
#include "services/paste_service.h"
#include "services/startup_service.h"
#include "services/tray_service.h"
#include "views/settings_options.h"

namespace quelvar {

using namespace views::settings;

namespace {
// Every toast of the page is also a debug line (the tests read them there).
std::function<void(const std::string&)> loggedToast(std::function<void(const std::string&)> toast) {
    // The result can be called even when the page was given no toast function, so the debug line
    // is written in either case.
    return [toast = std::move(toast)](const std::string& message) {
        debugLog("[SettingsView] " + message);
        if (toast) toast(message);
    };
}
}  // namespace

SettingsViewState::SettingsViewState(PageContext context, ThemeChoice theme)
    : SettingsViewState(std::move(context), std::move(theme), Options{}) {}

// _history is found through the member _context, not the parameter, which has been moved from by
// then. Members are initialised in the order of their declaration, so _context has to stay
// declared before _history.
SettingsViewState::SettingsViewState(PageContext context, ThemeChoice theme, Options options)
    : _context(std::move(context)),
      _theme(std::move(theme)),
      _options(std::move(options)),
      _history(&requireHistory(_context)) {
    // Wrapped before anything else runs, because the coroutines take copies of this function and
    // each copy should log too.
    _context.onToast = loggedToast(std::move(_context.onToast));
    _loadInitialSettingsSync();
    // Comes after the synchronous load, since it compares its finding with the _startWithWindows
    // set there.
    _verifyStartupStatusInBackground().unawaited("SettingsView", "checking launch at sign-in");
    // The microphone list: the page's answer comes through the controller.
    if (_context.controller) _context.controller->requestMicrophones();
}

// Falls back to the current loop when the context brings none, and gives null when there is
// neither; selectSection then uses 0 as its start time.
Loop* SettingsViewState::_loop() const {
    return _context.loop ? _context.loop : (Loop::hasCurrent() ? &Loop::current() : nullptr);
}

// Runs again after a factory reset, so it must set each field anew and not rely on the values from
// construction. Some values come from the settings read in one go, others from the service that
// owns them.
void SettingsViewState::_loadInitialSettingsSync() {
    const AppSettings settings = AppSettings::read();
    _startWithWindows = StartupService::isEnabledSync();
    _keepInTray = settings.keepInTray;
    _showFloatingHUD = HudService::enabled();
    _keepInClipboardHistory = PasteService::keepInClipboardHistory();
    _restoreClipboardAfterPaste = PasteService::restoreClipboardAfterPaste();
    try {
        _runningPrograms = platform::runningProgramExecutables();
    } catch (...) {
        _runningPrograms.clear();  // only typing a name is left
    }
    _primaryTrigger = settings.primaryTrigger;
    _doubleTapSpeed = settings.doubleTapSpeed;
    _historyRetention = settings.historyRetention;
    _microphone = settings.microphoneDevice;
    _loadShortcutSettings();
}

Task<void> SettingsViewState::_verifyStartupStatusInBackground() {
    try {
        const bool registered = co_await _lifetime.guard(StartupService::isEnabled());
        // A frame is asked for only when the slower check disagrees with what the page already
        // shows.
        if (registered != _startWithWindows) {
            _startWithWindows = registered;
            ui::requestFrame();
        }
    } catch (const std::exception& e) {
        debugLog(std::string("[SettingsView] Startup check failed: ") + e.what());
    }
}

void SettingsViewState::_persistSetting(const std::string& key, const std::string& value) {
    AppStorage::setSetting(key, value);  // never fails
}

// The switch moves at once and the toast tells later how it went; an exception counts as a
// failure. The toast is copied first, so nothing after the wait touches the page.
Task<void> SettingsViewState::setStartWithWindows(bool value) {
    auto toast = _context.onToast;
    _startWithWindows = value;
    ui::requestFrame();
    bool ok = false;
    try {
        ok = co_await StartupService::setEnabled(value);
    } catch (...) {
        ok = false;
    }
    if (toast) toast(startupToast(value, ok));
}

void SettingsViewState::selectMicrophone(const std::optional<MicrophoneDevice>& device) {
    // Choosing the current device again does nothing, so it brings no second toast and no restart
    // of the choice in the controller.
    if (device == _microphone) return;
    _microphone = device;
    ui::requestFrame();
    if (_context.controller) _context.controller->selectMicrophone(device);
    if (_context.onToast) _context.onToast(microphoneToast(device));
}

void SettingsViewState::setKeepInTray(bool value) {
    _keepInTray = value;
    ui::requestFrame();
    TrayService::setKeepInTray(value);
    if (_context.onToast) _context.onToast(trayToast(value));
}

void SettingsViewState::setShowFloatingHud(bool value) {
    _showFloatingHUD = value;
    ui::requestFrame();
    HudService::setEnabled(value);
    if (_context.onToast) _context.onToast(floatingBarToast(value));
}

void SettingsViewState::setKeepInClipboardHistory(bool value) {
    _keepInClipboardHistory = value;
    ui::requestFrame();
    PasteService::setKeepInClipboardHistory(value);
    if (_context.onToast) _context.onToast(clipboardHistoryToast(value));
}

void SettingsViewState::pickPasteProgram(const std::string& executable) {
    _pasteProgram = executable;
    ui::requestFrame();
}

// A message about the previous text would no longer fit, so it goes with the first change.
void SettingsViewState::typeProgramName(std::string text) {
    _typedProgram = std::move(text);
    _typedProgramError.clear();
    ui::requestFrame();
}

// A refused name stays in the field, with the reason under it, so that the user can correct it. An
// accepted one becomes the selected program and empties the field; no paste method is stored for
// it until selectPasteMethod is called.
bool SettingsViewState::addTypedProgram() {
    const TypedProgramName typed = checkTypedProgramName(_typedProgram);
    ui::requestFrame();
    if (typed.problem != ProgramNameProblem::none) {
        _typedProgramError = typedProgramMessage(typed.problem);
        return false;
    }
    _pasteProgram = typed.name;
    _typedProgram.clear();
    _typedProgramError.clear();
    return true;
}

std::string SettingsViewState::pasteMethodOption() const {
    const auto& methods = PasteService::pasteMethods();
    const auto found = methods.find(_pasteProgram);
    // A program without an entry gives no method, which is shown as "Default".
    return pasteMethodOptionOf(found == methods.end() ? std::nullopt : pasteMethodFromId(found->second)).text;
}

void SettingsViewState::selectPasteMethod(const std::string& option) {
    const PasteMethodOption* chosen = pasteMethodOptionNamed(option);
    if (!chosen) return;
    // The name is brought to one form, without outer spaces and in lower case: " Notepad.EXE "
    // becomes "notepad.exe". That form also goes back into _pasteProgram, so that
    // pasteMethodOption looks up the same key that was stored. A name of nothing but spaces is
    // ignored.
    std::string program = _pasteProgram;
    while (!program.empty() && program.back() == ' ') program.pop_back();
    while (!program.empty() && program.front() == ' ') program.erase(program.begin());
    if (program.empty()) return;
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which bytes above 127 can be in a plain char.
    std::transform(program.begin(), program.end(), program.begin(),
                   [](unsigned char ch) { return char(std::tolower(ch)); });
    _pasteProgram = program;
    // For "Default" the method is empty, which hands the program back to the built-in table.
    PasteService::setPasteMethod(program, chosen->method);
    ui::requestFrame();
}

void SettingsViewState::setRestoreClipboardAfterPaste(bool value) {
    _restoreClipboardAfterPaste = value;
    ui::requestFrame();
    PasteService::setRestoreClipboardAfterPaste(value);
}

Task<void> SettingsViewState::selectEngine(SpeechEngine engine) {
    // Kept in a local, like the toast, so that the code after the wait reads nothing from the
    // page.
    DictationController* controller = _context.controller;
    if (!controller || controller->engine() == engine) co_return;
    // The toast comes even when the user has left the page meanwhile.
    auto toast = _context.onToast;
    try {
        co_await controller->switchEngine(engine);
    } catch (const std::exception& e) {
        debugLog(std::string("[SettingsView] Engine switch failed: ") + e.what());
    }
    ui::requestFrame();
    if (toast) toast("Speech engine switched to " + std::string(engine.displayName()));
}

void SettingsViewState::selectTheme(bool dark) {
    _theme.isDark = dark;
    if (_theme.onThemeChanged) _theme.onThemeChanged(dark);
}

void SettingsViewState::selectShortcut(const std::string& stored) {
    for (const auto& option : kShortcutOptions) {
        // The text must match an option exactly; one that matches none leaves the mode, the
        // storage and the page unchanged.
        if (stored != option.option.text) continue;
        _primaryTrigger = stored;
        ui::requestFrame();
        // The service first: the write then tells the observers, and the
        // hotkeys find the mode applied already.
        HotkeyService::applyTriggerMode(option.option.mode);
        _persistSetting(settingKeys::primaryTrigger, stored);
        if (_context.onToast) _context.onToast(option.toast);
        return;
    }
}

void SettingsViewState::selectDoubleTapSpeed(const std::string& option) {
    if (option.empty()) return;
    _doubleTapSpeed = option;
    ui::requestFrame();
    // The service gets milliseconds, while the storage keeps the option's text, which is also what
    // the page shows.
    HotkeyService::setDoubleTapThreshold(doubleTapMsFromText(option));
    _persistSetting(settingKeys::doubleTapSpeed, option);
    if (_context.onToast) _context.onToast("Double-tap speed set to " + option);
}

// The option is taken by value because the coroutine still needs it after its waits, when a
// caller's string may be gone.
Task<void> SettingsViewState::selectRetention(std::string option) {
    if (option.empty()) co_return;
    auto toast = _context.onToast;
    DictationController* controller = _context.controller;
    HistoryDatabaseService* db = _history;
    _historyRetention = option;
    ui::requestFrame();
    // Stored before the pruning, so the choice holds even when the pruning fails.
    _persistSetting(settingKeys::historyRetention, option);
    try {
        const std::int64_t removed = co_await db->pruneOldDictations(option);
        // The controller reads the history again after the pruning, so that it does not go on
        // showing records that were removed.
        if (controller) co_await controller->reloadFromDb();
        if (toast) toast(retentionToast(option, removed));
    } catch (const std::exception& e) {
        debugLog(std::string("[SettingsView] Retention pruning failed: ") + e.what());
        if (toast) toast(retentionToast(option, 0));
    }
}

void SettingsViewState::selectSection(const std::string& label) {
    for (int i = 0; i < 4; ++i) {
        if (label != kSections[i]) continue;
        _selectedSection = label;
        _scroll.section = i;
        _scroll.from = -1;  // taken from the column at the next drawing
        _scroll.landed = false;
        // The scroll is timed from here: with kSectionScrollMs at 350, a section chosen at 1000 is
        // reached at 1350. An unknown label changes nothing.
        _scroll.start = _loop() ? _loop()->now() : 0;
        ui::requestFrame();
        return;
    }
}

// The export, the import and the reset run to their end even when the user
// leaves the page meanwhile (the file is written, the toast shown); only
// the page's own flags wait for them.
namespace {

Task<void> exportHistory(HistoryDatabaseService* db, std::string format, std::int64_t now, std::uintptr_t owner,
                         std::function<void(const std::string&)> toast) {
    try {
        // The name is made from the time handed in, before any waiting, so an export that runs
        // past midnight keeps the date on which it was asked for.
        const std::string name = exportFileName(datetime::toLocal(now), format);
        std::string text;
        // Anything other than "json" is exported as CSV.
        if (format == "json") text = co_await db->exportToJson();
        else text = co_await db->exportToCsv();
        platform::SaveDialogRequest request;
        request.title = exportDialogTitle(format);
        request.suggestedName = name;
        // The finished text travels with the request, so nothing is written here. When the dialog
        // gives back no path, no toast is shown.
        request.bytes = std::move(text);
        request.owner = owner;
        auto path = co_await platform::showSaveDialog(std::move(request));
        if (path && toast) toast(exportedToast(*path));
    } catch (const std::exception& e) {
        if (toast) toast(std::string("Export failed: ") + e.what());
    }
}

Task<void> importHistory(HistoryDatabaseService* db, DictationController* controller, std::uintptr_t owner,
                         std::function<void(const std::string&)> toast) {
    try {
        platform::OpenDialogRequest request;
        request.title = kImportDialogTitle;
        request.extensions.push_back("json");
        request.owner = owner;
        auto files = co_await platform::showOpenDialog(std::move(request));
        // An empty list or an empty first name means that nothing was chosen, and the import ends
        // silently. Only the first file is taken.
        if (!files.empty() && !files.front().empty()) {
            auto text = platform::readFile(platform::pathFromUtf8(files.front()));
            // Caught below, so the user sees it as an "Import failed" toast.
            if (!text) throw std::runtime_error("could not read " + files.front());
            // The store takes the whole file in one transaction: nothing is
            // kept of a file that fails part-way.
            const std::int64_t n = co_await db->importFromJsonString(std::move(*text));
            // With nothing imported the history has not changed and needs no reload; the toast
            // comes all the same.
            if (n > 0 && controller) co_await controller->reloadFromDb();
            if (toast) toast(importToast(n));
        }
    } catch (const std::exception& e) {
        if (toast) toast(std::string("Import failed: ") + e.what());
    }
}

Task<void> resetEverything(DictationController* controller, std::function<void(const std::string&)> toast) {
    if (controller) {
        controller->clearHistory();
        // Signing out has its own try, so that a failure there does not keep the settings and the
        // logs from being removed.
        try {
            co_await controller->logoutEngineSession();
        } catch (const std::exception& e) {
            debugLog(std::string("[SettingsView] Engine sign-out failed: ") + e.what());
        }
    }
    // Whatever holds a setting in memory sees the defaults from here on.
    AppStorage::removeSettings();
    // With an error_code, remove reports a log that cannot be deleted without throwing, and the
    // reset goes on to its toast.
    std::error_code ignored;
    std::filesystem::remove(AppStorage::logFile(), ignored);
    std::filesystem::remove(AppStorage::oldLogFile(), ignored);
    if (toast) toast("Factory reset complete. Quelvar restored to original state.");
}

}  // namespace

Task<void> SettingsViewState::_handleExport(std::string format) {
    // A second request while one is running is dropped. Export and import have separate flags and
    // do not block each other.
    if (_exporting) co_return;
    const std::int64_t now = _options.clock ? _options.clock() : datetime::nowMicros();
    _exporting = true;
    ui::requestFrame();
    co_await _lifetime.guard(exportHistory(_history, std::move(format), now, _options.dialogOwner, _context.onToast));
    _exporting = false;
    ui::requestFrame();
}

Task<void> SettingsViewState::_handleImport() {
    if (_importing) co_return;
    _importing = true;
    ui::requestFrame();
    co_await _lifetime.guard(importHistory(_history, _context.controller, _options.dialogOwner, _context.onToast));
    _importing = false;
    ui::requestFrame();
}

// Either answer closes the dialog first. A yes given while an earlier reset is still running does
// no more than that.
Task<void> SettingsViewState::_answerReset(bool yes) {
    _resetDialogOpen = false;
    ui::requestFrame();
    if (!yes || _resetRunning) co_return;
    _resetRunning = true;
    co_await _lifetime.guard(resetEverything(_context.controller, _context.onToast));
    _resetRunning = false;
    // The page shows the defaults it now runs with.
    _loadInitialSettingsSync();
    ui::requestFrame();
}

}  // namespace quelvar
