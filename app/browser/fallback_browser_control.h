#pragma once
// A browser control that starts on its first backend (WebView2) and moves the
// session to a second one (the DevTools backend) when the first cannot start:
// creating its environment or its view fails or does not answer in time, or
// the first page does not load. From then on every call goes to the second.
// The controller and the screens hold this object only, so a move is not
// seen by them except through backend().
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/browser_control.h"
#include "core/lifetime.h"
#include "core/loop.h"

namespace quelvar {

struct FallbackOptions {
    Millis environmentTimeoutMs = 30000;     // environment creation
    Millis controllerTimeoutMs = 30000;      // view creation
    Millis firstNavigationTimeoutMs = 45000; // the first page's load
};

// The second backend's profile: a folder of its own beside the first's. The
// first backend's browser may still hold its profile (a failed first load
// leaves it running while it closes), and a second browser started on a
// profile in use either fails or hands its start to the first one.
std::string fallbackProfileFolder(std::string profile);

class FallbackBrowserControl : public BrowserControl {
public:
    using Factory = std::function<std::unique_ptr<BrowserControl>()>;

    // `makeFallback` is called once, at the move; it may return the control
    // that fails with the notice naming both backends.
    FallbackBrowserControl(Loop& loop, std::unique_ptr<BrowserControl> first, Factory makeFallback,
                           FallbackOptions options = {});
    ~FallbackBrowserControl() override;

    BrowserBackend backend() const override { return _active->backend(); }
    // Why the session left the first backend (empty while it has not).
    const std::string& fallbackReason() const { return _reason; }
    bool fellBack() const { return _fellBack; }

    Task<std::optional<std::string>> runtimeVersion() override { return _active->runtimeVersion(); }
    Task<void> initializeEnvironment(const std::string& userDataFolderUtf8) override;
    Task<void> initialize() override;
    Task<void> setPopupsInSameView() override;
    Task<void> loadUrl(const std::string& url) override;
    Task<void> reload() override { return _active->reload(); }
    Task<Json> executeScript(const std::string& script) override { return _active->executeScript(script); }
    Task<void> clearCookies() override { return _active->clearCookies(); }
    Task<void> clearCache() override { return _active->clearCache(); }
    BrowserSubscription onNavigationCompleted(std::function<void()> handler) override;
    BrowserSubscription onWebMessage(std::function<void(const WebMessage&)> handler) override;
    BrowserSubscription onLost(std::function<void(const std::string&)> handler) override;
    bool lastNavigationSucceeded() const override { return _active->lastNavigationSucceeded(); }
    void setBounds(BrowserBounds bounds, bool visible) override;
    void parentWindowMoved() override { _active->parentWindowMoved(); }
    void bringToFront() override { _active->bringToFront(); }
    Task<void> dispose() override;

private:
    // Awaits `step` on the first backend for at most `timeoutMs`; false (and
    // the move made) when it failed or timed out.
    Task<bool> tryFirst(Task<void> step, Millis timeoutMs, const char* what);
    Task<void> moveToFallback(std::string why);
    // The first load on the first backend: done once its page loaded.
    Task<void> firstLoad(std::string url);
    // The profile handed to the second backend, once.
    Task<void> fallbackEnvironment();
    void forwardEvents();

    Loop& _loop;
    std::unique_ptr<BrowserControl> _first;
    std::unique_ptr<BrowserControl> _fallback;
    BrowserControl* _active;
    Factory _makeFallback;
    FallbackOptions _options;
    bool _fellBack = false;
    bool _firstPageLoaded = false;
    bool _firstEnvironmentDone = false;
    bool _fallbackEnvironmentDone = false;
    bool _popupsInSameView = false;
    bool _boundsSet = false;
    bool _visible = false;
    BrowserBounds _bounds;
    std::optional<std::string> _profile;
    std::string _reason;
    std::vector<Task<void>> _disposals;
    Completion<void> _firstNavigation;

    std::map<std::uint64_t, std::function<void()>> _navigationHandlers;
    std::map<std::uint64_t, std::function<void(const WebMessage&)>> _messageHandlers;
    std::map<std::uint64_t, std::function<void(const std::string&)>> _lostHandlers;
    std::uint64_t _nextHandler = 1;
    BrowserSubscription _innerNavigation, _innerMessages, _innerLost;

    Lifetime _lifetime;  // last: ends first
};

}  // namespace quelvar
