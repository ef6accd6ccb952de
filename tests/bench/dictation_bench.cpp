// Dictation figures against Debian's chromium (headless) and the HTTPS
// stand-in of the duckAi page, 20 dictations each (after one warm-up):
//   - editor text -> transcript taken, and -> paste keys sent, by the poll
//     (the page loaded under another origin, so its messages are refused)
//     and by the editor watch (the page under the engine's own address);
// Prints median and p95 of each. Not part of the test command.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "browser/browser_test_support.h"
#include "browser/devtools_browser_control.h"
#include "core/debug_log.h"
#include "platform/stand_in.h"
#include "wide_text.h"
#include "services/dictation_controller.h"
#include "services/history/history_database_service.h"
#include "support/real_time_loop.h"
#include "support/test_env.h"

using namespace quelvar;
namespace qt = quelvar::testing;
namespace fs = std::filesystem;

namespace {

// Times full dictations through the real controller, a headless Chromium and a local page server,
// all driven from one real-time loop. Each round starts a recording, waits for the page to report
// an open microphone, stops, and then waits for the pasted status and the paste keys. The moment
// the text appeared comes from the page's own clock, the moment it was handled from this process,
// so the two are compared as wall time. The same rounds run once per page address and fill
// separate sample lists. A step that times out or fails throws, which ends the bench with exit
// code 1.
constexpr int kRuns = 20;
constexpr Millis kWait = 60000;

// Wall time since the Unix epoch in fractional milliseconds. It is subtracted from a number the
// page recorded, so it must count from the same origin; a steady clock would not.
double wallMs() {
    using namespace std::chrono;
    return duration_cast<duration<double, std::milli>>(system_clock::now().time_since_epoch()).count();
}

struct Figures {
    double median, p95;
};
// Takes a copy, so the caller's samples keep their run order. The list must not be empty, because
// size() - 1 would wrap around.
Figures figures(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Rounds to the nearest rank instead of interpolating. With 20 samples the median is index 0.5
    // * 19 + 0.5 = 10, the eleventh smallest, and p95 is 18.55 cut to 18, the second largest.
    auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.95)};
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("bench: ") + what);
}

}  // namespace

int main() {
    try {
        const std::string loadBefore = loadAverage();
        qt::TempDir dir;
        qt::EnvOverride local("LOCALAPPDATA", platform::pathToUtf8(dir.path() / "local"));
        qt::RealTimeLoop loop;
        Loop::setCurrent(&loop);
        platform::standin::reset();
        platform::standin::setActive(true);
        setDebugSink([](const std::string&) {});

        const std::string cert = (dir.path() / "cert.pem").string(), key = (dir.path() / "key.pem").string();
        qt::ChildProcess openssl({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=duck.ai",
                                  "-days", "2", "-keyout", key, "-out", cert},
                                 false);
        check(openssl.waitExit(60000), "openssl");
        qt::ChildProcess server(
            {"python3", QUELVAR_SOURCE_DIR "/tests/windows/common/engine_stub.py", cert, key, "bench words", "300"},
            true);
        const std::string port = server.readLine(30000);

        DevToolsOptions options;
        options.browserPath = qt::chromiumPath();
        options.extraArgs = qt::headlessChromiumArgs();
        options.extraArgs.push_back("--ignore-certificate-errors");
        options.extraArgs.push_back("--use-fake-device-for-media-stream");
        options.extraArgs.push_back("--host-resolver-rules=MAP duck.ai 127.0.0.1:" + port);
        options.startTimeoutMs = 90000;
        DevToolsBrowserControl control(loop, options);
        loop.wait(control.initializeEnvironment(platform::pathToUtf8(dir.path() / "profile")));
        loop.wait(control.initialize(), 90000);

        HistoryDatabaseService::Options dbOptions;
        dbOptions.databasePath = dir.path() / "quelvar.db";
        HistoryDatabaseService db(std::move(dbOptions));
        DictationController::Options o;
        o.loop = &loop;
        auto controller = std::make_unique<DictationController>(control, db, o);
        check(loop.runUntil([&] { return controller->historyLoaded(); }, kWait), "history load");

        bool installed = false;
        auto navigation = control.onNavigationCompleted([&] {
            auto t = controller->injectObserverScript();
            t.onDone([&] { installed = true; });
        });
        auto evaluate = [&](const std::string& script) -> Json {
            try {
                return loop.wait(control.executeScript(script), kWait);
            } catch (...) {
                return nullptr;
            }
        };
        auto load = [&](const std::string& url) {
            installed = false;
            loop.wait(control.loadUrl(url));
            check(loop.runUntil([&] { return installed; }, kWait), "page functions installed");
        };

        double handledWall = 0;
        Millis handledLoop = 0;
        controller->addListener([&] {
            if (controller->status() == DictationStatus::pasted && handledWall == 0) {
                handledWall = wallMs();
                handledLoop = loop.now();
            }
        });

        auto run = [&](const std::string& url, std::vector<double>& taken, std::vector<double>& keys) {
            load(url);
            for (int i = 0; i <= kRuns; ++i) {
                handledWall = 0;
                platform::standin::desktop().keyEvents.clear();
                auto s = controller->startRecording();
                check(loop.runUntil([&] { return s.isReady(); }, kWait) && s.get(), "start");
                check(loop.runUntil(
                          [&] {
                              return evaluate("document.getElementById('status').textContent") ==
                                     Json("microphone open");
                          },
                          kWait),
                      "microphone");
                auto stop = controller->stopRecordingAndTranscribe();
                check(loop.runUntil([&] { return handledWall != 0; }, kWait), "transcript");
                check(loop.runUntil([&] { return platform::standin::desktop().keyEvents.size() >= 4; }, kWait),
                      "paste keys");
                const Millis keysLoop = platform::standin::desktop().keyEvents.front().at;
                const Json textAt = evaluate("window.__textAt");
                check(textAt.is_number(), "text time");
                if (i > 0) {  // the first is a warm-up
                    const double detection = handledWall - textAt.get<double>();
                    taken.push_back(detection);
                    keys.push_back(detection + double(keysLoop - handledLoop));
                }
                check(loop.runUntil([&] { return controller->status() == DictationStatus::idle; }, kWait), "idle");
            }
        };

        std::vector<double> pollTaken, pollKeys, watchTaken, watchKeys;
        run("https://127.0.0.1:" + port + "/", pollTaken, pollKeys);
        run("https://duck.ai/", watchTaken, watchKeys);

        auto print = [](const char* what, const std::vector<double>& v) {
            Figures f = figures(v);
            std::printf("%-58s median %7.1f ms   p95 %7.1f ms   (n=%zu)\n", what, f.median, f.p95, v.size());
        };
        std::printf("load average before: %s; after: %s\n", loadBefore.c_str(), loadAverage().c_str());
        print("poll:  editor text -> transcript taken", pollTaken);
        print("poll:  editor text -> paste keys sent", pollKeys);
        print("watch: editor text -> transcript taken", watchTaken);
        print("watch: editor text -> paste keys sent", watchKeys);

        controller.reset();
        loop.wait(control.dispose(), kWait);
        setDebugSink(nullptr);
        platform::standin::reset();
        Loop::setCurrent(nullptr);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
