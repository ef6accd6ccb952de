#include "services/startup_service.h"

#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "constants/app_settings.h"
#include "constants/app_storage.h"
#include "core/debug_log.h"
#include "platform/processes.h"
#include "platform/registry.h"

namespace quelvar {

std::optional<bool> StartupService::_cachedEnabled;
Task<void> StartupService::_lastCommand;
std::uint64_t StartupService::_changes = 0;
std::optional<std::optional<bool>> StartupService::_storedChoice;

void StartupService::onSettingsChanged(const AppSettings& settings) {
    const bool known = _storedChoice.has_value();
    if (known && *_storedChoice == settings.launchOnStartup) return;
    _storedChoice = settings.launchOnStartup;
    if (known) _cachedEnabled = settings.launchOnStartup;
}


std::string StartupService::runValueData(const std::string& programPath) {
    if (programPath.empty()) throw std::runtime_error("the program path is unknown");
    // Windows file names cannot hold a double quote; one here would end the
    // quoted path early and let the rest pass as further arguments.
    if (programPath.find('"') != std::string::npos || programPath.find('\0') != std::string::npos) {
        throw std::runtime_error("the program path contains a double quote: " + programPath);
    }
    return "\"" + programPath + "\" --startup";
}

std::vector<std::string> StartupService::addArguments(const std::string& valueData) {
    return {"add", kRunKey, "/v", kValueName, "/t", "REG_SZ", "/d", valueData, "/f"};
}

std::vector<std::string> StartupService::deleteArguments(const std::string& valueName) {
    return {"delete", kRunKey, "/v", valueName, "/f"};
}

std::vector<std::string> StartupService::queryArguments() { return {"query", kRunKey, "/v", kValueName}; }

// One `reg` at a time, in the order asked: two quick changes of the choice
// must not race, or whichever ends last would decide the Run value.
Task<int> StartupService::_runReg(std::vector<std::string> arguments) {
    Completion<void> mine;
    Task<void> previous = std::exchange(_lastCommand, mine.task());
    if (previous.valid()) {
        try {
            co_await previous;
        } catch (...) {
            // Waited for order only: its own caller has seen its failure.
        }
    }
    try {
        const int code =
            co_await platform::runProcess(platform::systemProgramPath("reg"), arguments, kCommandTimeoutMs);
        mine.resolve();
        co_return code;
    } catch (...) {
        mine.resolve();
        throw;
    }
}

Task<bool> StartupService::setEnabled(bool enabled) {
    _cachedEnabled = enabled;
    ++_changes;
    try {
        AppStorage::writeSetting(settingKeys::launchOnStartup, enabled);
    } catch (...) {
        // The registry step runs regardless.
    }
    try {
        std::vector<std::string> arguments =
            enabled ? addArguments(runValueData(platform::executablePath())) : deleteArguments(kValueName);
        const int code = co_await _runReg(std::move(arguments));
        co_return code == 0;
    } catch (...) {
        debugLog("StartupService.setEnabled error: " + describeError(std::current_exception()));
    }
    co_return false;
}

Task<bool> StartupService::isEnabled() {
    try {
        const int code = co_await _runReg(queryArguments());
        _cachedEnabled = code == 0;
        co_return code == 0;
    } catch (...) {
        debugLog("StartupService.isEnabled check error: " + describeError(std::current_exception()));
    }
    co_return _cachedEnabled.value_or(false);
}

bool StartupService::isEnabledSync() {
    if (_cachedEnabled) return *_cachedEnabled;
    const std::optional<bool> stored = AppSettings::read().launchOnStartup;
    _storedChoice = stored;
    if (!stored) return true;
    _cachedEnabled = stored;
    return *stored;
}

// The stored choice; none when the file or the key is missing. A damaged
// file is an error: the start-up check then leaves the registration alone
// rather than guess.
std::optional<bool> StartupService::_readStoredChoice() {
    const StoredSettings settings = AppStorage::readSettings();
    if (settings.damaged()) throw std::runtime_error("settings.json is damaged");
    return AppSettings::from(settings).launchOnStartup;
}

Task<void> StartupService::ensureInitialized() {
    try {
        co_await _runReg(deleteArguments(kLegacyValueName));
    } catch (...) {
        // Neither the exit code nor a failure of the legacy clean-up matters.
    }
    try {
        const std::uint64_t changesBefore = _changes;
        const std::optional<bool> stored = _readStoredChoice();
        if (stored) {
            if (!*stored) co_return;  // the user turned it off
            if (co_await isEnabled() && !_runValueIsStale()) co_return;
        }
        // A choice the user made meanwhile is newer than the one read above.
        if (_changes != changesBefore) co_return;
        co_await setEnabled(true);
    } catch (...) {
        debugLog("StartupService.ensureInitialized error: " + describeError(std::current_exception()));
    }
}

// A Run value that starts another copy of the program (a folder moved or
// deleted, a portable copy used before the installed one) is registered
// anew for this one. A value that cannot be read is left as it is.
bool StartupService::_runValueIsStale() {
    static constexpr std::string_view kHkcuPrefix = "HKCU\\";
    try {
        const std::optional<std::string> data =
            platform::readUserRegistryString(std::string(std::string_view(kRunKey).substr(kHkcuPrefix.size())), kValueName);
        if (!data) return false;
        return *data != runValueData(platform::executablePath());
    } catch (...) {
        return false;
    }
}

void StartupService::_resetForTests() {
    _cachedEnabled.reset();
    _storedChoice.reset();
    _lastCommand = Task<void>();
    _changes = 0;
}

}  // namespace quelvar
