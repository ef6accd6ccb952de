#pragma once
// The embedded browser that hosts the speech engine's page. One interface, two
// backends: WebView2 (Windows, the control placed in the main window) and the
// DevTools protocol (a Chromium-family browser in a window of its own, used as
// the fallback and by the tests on Linux). Every call is made on the UI thread;
// results and events arrive on the UI loop.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/task.h"

namespace quelvar {

// `none`: neither a WebView2 runtime nor a browser was found; initialize() fails.
enum class BrowserBackend { webView2, devTools, none };

// A message a page posted through window.chrome.webview.postMessage.
struct WebMessage {
    Json value;          // the posted value, converted from JSON once (a posted text stays a text)
    std::string origin;  // origin of the frame that posted it, e.g. "https://duck.ai"
    // When the value is a text and the backend parsed that text as JSON
    // already (off the UI thread): the result, a discarded value when the
    // text is not JSON. None: not parsed yet.
    std::optional<Json> parsedText;
};

// View rectangle in physical pixels, relative to the main window's client area.
struct BrowserBounds {
    int x = 0, y = 0, width = 0, height = 0;
};

// Keeps an event subscription alive; resetting it unsubscribes.
using BrowserSubscription = std::shared_ptr<void>;

// Browser switches that keep the hidden engine page's timers and rendering at
// full speed (Chromium otherwise throttles a page that is not on screen).
inline constexpr const char* kNoBackgroundThrottlingSwitches[] = {
    "--disable-background-timer-throttling",
    "--disable-renderer-backgrounding",
    "--disable-backgrounding-occluded-windows",
};

class BrowserControl {
public:
    virtual ~BrowserControl() = default;

    virtual BrowserBackend backend() const = 0;

    // Version text of the WebView2 runtime, or none when none is installed
    // (the DevTools backend and the unavailable control answer none).
    virtual Task<std::optional<std::string>> runtimeVersion() = 0;
    // Persistent profile. Must come before initialize(); a second call may fail.
    virtual Task<void> initializeEnvironment(const std::string& userDataFolderUtf8) = 0;
    // Creates the control (or starts the browser); fails when no runtime is found.
    virtual Task<void> initialize() = 0;
    // Pages that open a new window open it in the same view.
    virtual Task<void> setPopupsInSameView() = 0;
    virtual Task<void> loadUrl(const std::string& url) = 0;
    virtual Task<void> reload() = 0;
    // The script's completion value converted from JSON; null when it produced nothing.
    virtual Task<Json> executeScript(const std::string& script) = 0;
    virtual Task<void> clearCookies() = 0;
    virtual Task<void> clearCache() = 0;

    // After each completed navigation of the top-level page.
    virtual BrowserSubscription onNavigationCompleted(std::function<void()> handler) = 0;
    // Whether the last completed top-level navigation loaded its page (false
    // after a failed load, when the browser shows its own error page).
    virtual bool lastNavigationSucceeded() const { return true; }
    virtual BrowserSubscription onWebMessage(std::function<void(const WebMessage&)> handler) = 0;
    // When the engine page stopped working after it was initialised (its
    // browser or page process died, or the connection closed), with the
    // reason: whatever the page was doing is lost. initialize() and a load
    // may then be run again to start anew on the same profile. A backend
    // that cannot tell never calls it.
    virtual BrowserSubscription onLost(std::function<void(const std::string& why)> handler) { return nullptr; }

    // Where the view sits and whether it shows (WebView2); the DevTools backend's
    // window is its own, so it ignores bounds.
    virtual void setBounds(BrowserBounds bounds, bool visible) = 0;
    // The main window moved on the screen (WebView2 places its popups, such as
    // menus and tooltips, from it).
    virtual void parentWindowMoved() {}
    // Brings the page to the user (the DevTools backend restores its browser window).
    virtual void bringToFront() = 0;

    // Releases the control; the DevTools backend closes its browser through the protocol.
    virtual Task<void> dispose() = 0;
};

}  // namespace quelvar
