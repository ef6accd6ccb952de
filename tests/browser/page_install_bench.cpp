// Figures: time from a completed navigation (the control's event) to the
// engine's page functions being installed, for each engine's stub page, over
// 20 loads against headless chromium. Prints median and p95 in ms.
//   build/native/tests/browser/page_install_bench
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/devtools_browser_control.h"
#include "browser/page_scripts.h"
#include "browser_test_support.h"
#include "support/real_time_loop.h"

using namespace quelvar;
namespace qt = quelvar::testing;

// Returns 1 without chromium, or when a page's functions are not in place within 60 s; that page
// then stops early but still prints the samples it has, and the next page is tried.
int main() {
    if (qt::chromiumPath().empty()) {
        std::puts("chromium is not installed");
        return 1;
    }
    qt::ChildProcess server({"python3", std::string(QUELVAR_BROWSER_TEST_DIR) + "/stub_server.py"}, true);
    std::string origin = "http://127.0.0.1:" + server.readLine(30000);
    qt::RealTimeLoop loop;
    Loop::setCurrent(&loop);
    // The process id keeps parallel runs apart, and a folder left behind under a reused id is
    // cleared first.
    auto profile = std::filesystem::temp_directory_path() / ("quelvar-bench-" + std::to_string(getpid()));
    std::filesystem::remove_all(profile);
    DevToolsOptions options;
    options.browserPath = qt::chromiumPath();
    options.extraArgs = qt::headlessChromiumArgs();
    int rc = 0;
    {
        // Lives in an inner scope so that the control is gone before the profile folder is deleted
        // and the loop is detached.
        DevToolsBrowserControl control(loop, options);
        loop.wait(control.initializeEnvironment(profile.string()));
        loop.wait(control.initialize(), 120000);
        for (const char* page : {"duck.html", "mistral.html"}) {
            std::string script(page[0] == 'd' ? page_scripts::duckAiInstall() : page_scripts::mistralInstall());
            std::vector<double> samples;
            Millis navigated = 0;
            Task<Json> install;
            auto sub = control.onNavigationCompleted([&] {
                // Stamped before the script is sent, so a sample covers the whole round trip to
                // the page.
                navigated = loop.now();
                install = control.executeScript(script);
            });
            for (int i = 0; i < 21; ++i) {
                // Zero means not yet navigated; without the reset, the finished install task of
                // the previous load would end the wait at once.
                navigated = 0;
                loop.wait(control.loadUrl(origin + "/" + page + "?n=" + std::to_string(i)));
                if (!loop.runUntil([&] { return navigated != 0 && install.isReady(); }, 60000)) {
                    std::puts("navigation did not complete");
                    rc = 1;
                    break;
                }
                Millis done = loop.now();
                if (i > 0) samples.push_back(double(done - navigated));  // the first load warms up
            }
            // The handler refers to this pass's locals, so it is detached before they go away.
            sub.reset();
            if (samples.empty()) continue;
            std::sort(samples.begin(), samples.end());
            // With 20 sorted samples the median is index 10, the upper of the middle two, and p95
            // is index 19, the largest.
            double median = samples[samples.size() / 2];
            double p95 = samples[std::min(samples.size() - 1, size_t(samples.size() * 0.95))];
            std::printf("%-13s navigation completed -> page functions installed: median %.1f ms, p95 %.1f ms (%zu loads)\n",
                        page, median, p95, samples.size());
        }
        loop.wait(control.dispose(), 60000);
    }
    std::filesystem::remove_all(profile);
    Loop::setCurrent(nullptr);
    return rc;
}
