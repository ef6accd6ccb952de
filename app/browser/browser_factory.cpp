/*
 * Decides at run time which browser backend hosts the speech engine and logs the decision.
 * WebView2 is tried first and wrapped together with a callback to devToolsOrNone, so on that route
 * the search for another browser waits until the wrapper calls it. Without WebView2 the search
 * runs at once. The caller gets a control on every route, since the last resort is one that
 * carries kNoBrowserError.
 */
#include "browser/browser_factory.h"

#include "browser/devtools_browser_control.h"
#include "browser/fallback_browser_control.h"
#include "browser/unavailable_browser_control.h"
#include "constants/app_storage.h"
#include "platform/browser_process.h"
#include "platform/env.h"
#include "platform/processes.h"
#include "browser/webview2_browser_control.h"

namespace quelvar {

const char* const kNoBrowserError =
    "No browser for the speech engine: the Microsoft Edge WebView2 runtime is not installed, and no "
    "Chromium-family browser (Microsoft Edge, Google Chrome or Chromium) was found. Install the WebView2 "
    "runtime, or set QUELVAR_BROWSER to the full path of a browser.";

namespace {

// The DevTools backend on the browser found, else the control whose
// initialize() fails with the notice naming both backends.
std::unique_ptr<BrowserControl> devToolsOrNone(Loop& loop) {
    platform::BrowserSearch search = platform::findBrowser();
    if (search.path) {
        DevToolsOptions options;
        options.browserPath = *search.path;
        // The variable holds all extra switches in one text, so it is split into separate
        // arguments here.
        if (auto extra = platform::getEnv("QUELVAR_BROWSER_ARGS")) options.extraArgs = platform::splitWindowsArguments(*extra);
        AppStorage::log("Browser: DevTools backend with " + *search.path + " (" + search.detail + ")");
        return std::make_unique<DevToolsBrowserControl>(loop, std::move(options));
    }
    AppStorage::log("Browser: no WebView2 runtime and no browser (" + search.detail + ")");
    return std::make_unique<UnavailableBrowserControl>(kNoBrowserError);
}

}  // namespace

std::unique_ptr<BrowserControl> createBrowserControl(Loop& loop, void* mainWindow) {
    if (auto version = webView2RuntimeVersion()) {
        // An installed runtime is not enough: when no control comes back, the search for a browser
        // below takes over.
        if (auto control = createWebView2Control(loop, mainWindow)) {
            AppStorage::log("Browser: WebView2 backend, runtime " + *version);
            // The callback may run long after this function has returned, so the loop must outlive
            // the control.
            Loop* l = &loop;
            return std::make_unique<FallbackBrowserControl>(loop, std::move(control), [l] { return devToolsOrNone(*l); });
        }
    }
    return devToolsOrNone(loop);
}

}  // namespace quelvar
