// The module's entry, called once by the UI engine after it has loaded
// data\app.so, on the UI thread, before the first frame.
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "constants/app_settings.h"
#include "constants/app_storage.h"
#include "core/debug_log.h"
#include "core/loop.h"
#include "main/quelvar_app.h"
#include "components/ui_host.h"
#include "platform/console.h"
#include "platform/stack_trace.h"
#include "platform/window_loop.h"
#include "services/history/history_database_service.h"
#include "services/startup_service.h"
#include "quelvar_module_api.h"

namespace quelvar {

namespace {

constexpr const char* kStartupSource = "Startup";

// The UI thread's loop: posts and timers on the engine's thread, driven by
// the host's message loop. It lives as long as the process (work started by
// the module may still post to it while the view goes away).
void installUiLoop() {
    auto* loop = new platform::WindowLoop();
    if (!loop->valid()) {
        delete loop;
        throw std::runtime_error("the UI loop's message window could not be created");
    }
    Loop::setCurrent(loop);
}

int moduleMain(const QuelvarEngineServices* services) {
    try {
        setDebugSink(&platform::writeDebugLine);  // debug lines to the debugger's console
        applyDebugLogSetting(AppSettings::read());  // and to the file when asked for
        logInfo(kStartupSource, "Torva main: Step 1");
        ui::bindEngine(services);
        installUiLoop();
        logInfo(kStartupSource, "Torva main: Step 2 - UI binding initialized");
        HistoryDatabaseService::checkEngine();  // proves the SQLite library works before anything depends on it
        // The one store of the process; it opens its database at its first
        // operation and is handed to everything that reads or writes it.
        HistoryDatabaseService& history = HistoryDatabaseService::instance();
        // Launch at sign-in is checked in the background; the UI does not wait.
        static Task<void> startupCheck;
        startupCheck = StartupService::ensureInitialized();
        logInfo(kStartupSource, "Torva main: Step 3 - starting UI");
        ui::runApp(std::make_unique<QuelvarApp>(history));
        return 0;
    } catch (const std::exception& e) {
        logError(kStartupSource, std::string("Torva main CRASH: ") + e.what() + "\n" + platform::currentStackTrace());
    } catch (...) {
        logError(kStartupSource, std::string("Torva main CRASH: unknown error\n") + platform::currentStackTrace());
    }
    return 1;
}

}  // namespace

}  // namespace quelvar

extern "C" __declspec(dllexport) int quelvar_module_main(const QuelvarEngineServices* services) {
    return quelvar::moduleMain(services);
}
