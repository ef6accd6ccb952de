#pragma once
// Launch at sign-in: a "Quelvar" string value under the user's Run key,
// written, checked and deleted with the system's `reg` tool, and the user's
// choice in the settings file (launchOnStartup).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "constants/app_settings.h"
#include "core/loop.h"
#include "core/task.h"

namespace quelvar {

class StartupService {
public:
    static constexpr const char* kRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr const char* kValueName = "Quelvar";
    static constexpr const char* kLegacyValueName = "Mirelund";
    // A `reg` command that has not exited by then counts as failed.
    static constexpr Millis kCommandTimeoutMs = 10000;

    // At start-up, without waiting: removes the legacy value, and registers
    // when the stored choice is on (or not made yet) and the value is gone.
    static Task<void> ensureInitialized();

    // Stores the choice and adds or deletes the Run value; true when `reg`
    // exited with 0.
    static Task<bool> setEnabled(bool enabled);

    // Whether the Run value exists.
    static Task<bool> isEnabled();

    // The cached or stored choice, at once.
    static bool isEnabledSync();

    // The Run value's data: the quoted program path and "--startup". Throws
    // for a path that could break out of its quotes.
    static std::string runValueData(const std::string& programPath);

    // The `reg` arguments of the four commands.
    static std::vector<std::string> addArguments(const std::string& valueData);
    static std::vector<std::string> deleteArguments(const std::string& valueName);
    static std::vector<std::string> queryArguments();

    // The settings file changed (a write, the factory reset). Where the stored
    // choice itself changed, the choice shown at once is the stored one again
    // (none stored counts as on); a write of another key leaves the choice
    // checked against the registry as it is.
    static void onSettingsChanged(const AppSettings& settings);

    static std::optional<bool> _cachedEnabled;
    static void _resetForTests();

private:
    // Runs `reg` once the command before it has ended.
    static Task<int> _runReg(std::vector<std::string> arguments);
    static Task<void> _lastCommand;  // the end of the last command asked for
    static std::uint64_t _changes;   // setEnabled calls so far
    // launchOnStartup as the file held it when last seen; unset before.
    static std::optional<std::optional<bool>> _storedChoice;
    static std::optional<bool> _readStoredChoice();
    static bool _runValueIsStale();
};

}  // namespace quelvar
