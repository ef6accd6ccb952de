/*
 * Sets up and tears down the surroundings of one test; gtest builds a new fixture object per test,
 * so nothing held here carries over. The members redirect LOCALAPPDATA and the current directory
 * into a temporary folder, then the constructor body installs the loop and the debug sink. The
 * helpers below reach settings and log through AppStorage's paths.
 */
#pragma once
// A clean desktop for the services' tests: the stand-in desktop switched on,
// a virtual-clock loop, a fresh data folder for the settings file, the
// services' static state reset (user32 bound afresh), and the debug lines captured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "constants/app_storage.h"
#include "core/debug_log.h"
#include "core/manual_loop.h"
#include "platform/stand_in.h"
#include "services/hotkey_service.h"
#include "services/hud_service.h"
#include "services/paste_service.h"
#include "services/startup_service.h"
#include "services/tray_service.h"
#include "services/window_helper.h"
#include "support/test_env.h"

namespace quelvar::testing {

class DesktopTest : public ::testing::Test {
public:
    DesktopTest()
        : _localAppData("LOCALAPPDATA", platform::pathToUtf8(_dir.path() / "local")),
          _cwd(_dir.path()) {
        std::filesystem::create_directories(_dir.path() / "local");
        Loop::setCurrent(&loop);
        resetServices();
        // Installed after the reset, so lines logged by the reset don't land in debugLines.
        setDebugSink([this](const std::string& line) { debugLines.push_back(line); });
    }
    ~DesktopTest() override {
        // The sink captures `this`, so it goes first; the services are then reset while the loop
        // is still current.
        setDebugSink(nullptr);
        resetServices();
        Loop::setCurrent(nullptr);
    }

    static void resetServices() {
        HotkeyService::_resetForTests();
        HudService::_resetForTests();
        PasteService::_resetForTests();
        StartupService::_resetForTests();
        TrayService::_resetForTests();
        platform::user32::forgetBindings();
    }

    platform::standin::Desktop& desk() { return platform::standin::desktop(); }
    std::filesystem::path settingsPath() { return AppStorage::settingsFile(); }
    void writeSettings(const std::string& text) { writeText(settingsPath(), text); }
    // A missing file also reads as empty text; settingsExist() tells the two apart.
    std::string settingsText() { return readText(settingsPath()); }
    bool settingsExist() { return std::filesystem::exists(settingsPath()); }
    std::string logText() { return readLogMessages(AppStorage::appDirectory() / "app_crash.log"); }

    bool loggedStartingWith(const std::string& prefix) const {
        for (const auto& line : debugLines) {
            // rfind from position 0 can match only at the line's start.
            if (line.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }

    // Declaration order matters: _dir must exist before the two overrides that use its path, and
    // in reverse they are undone before the folder is removed.
    platform::standin::StandInScope standIn;
    TempDir _dir;
    EnvOverride _localAppData;
    CurrentDirOverride _cwd;
    ManualLoop loop;
    std::vector<std::string> debugLines;
};

}  // namespace quelvar::testing
