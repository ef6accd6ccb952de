/*
 * Runs the browser on a first backend and moves to a second one, once and for good, when a start
 * step fails or takes too long. The steps are initializeEnvironment(), initialize() and the first
 * loadUrl(), each run through tryFirst(). Callers' handlers are kept in this object's own maps and
 * forwardEvents() connects them to the active backend, so subscriptions outlast the move. The
 * profile, bounds and popup setting are remembered, so that they can be applied again to the
 * second backend.
 */
#include "browser/fallback_browser_control.h"

#include <stdexcept>

#include "browser/browser_factory.h"
#include "browser/unavailable_browser_control.h"
#include "constants/app_storage.h"
#include "core/debug_log.h"

namespace quelvar {

namespace {

// Resolves `outcome` with the step's success, and notes why it failed.
Task<void> watchStep(Task<void> step, Completion<bool> outcome, std::shared_ptr<std::string> why) {
    try {
        co_await std::move(step);
        outcome.resolve(true);
    } catch (...) {
        // The first reason written stays: a step that fails after its timeout does not replace the
        // timeout's text.
        if (why->empty()) *why = describeError(std::current_exception());
        outcome.resolve(false);
    }
}

template <typename F>
BrowserSubscription subscribe(std::map<std::uint64_t, F>& handlers, std::uint64_t& next,
                              const Lifetime& lifetime, F handler) {
    const auto id = next++;
    handlers[id] = std::move(handler);
    auto* map = &handlers;
    // A shared_ptr runs its deleter even for a null pointer, so dropping the last copy of the
    // subscription removes the handler. The removal is bound to the control's lifetime because it
    // points into the control's map.
    return std::shared_ptr<void>(nullptr, [erase = lifetime.bind([map, id] { map->erase(id); })](void*) mutable {
        erase();
    });
}

}  // namespace

// Trailing separators go first, so that "C:/p/" gives "C:/p_devtools", a sibling folder. Without
// that it would be "C:/p/_devtools", inside the first backend's profile.
std::string fallbackProfileFolder(std::string profile) {
    while (profile.size() > 1 && (profile.back() == '\\' || profile.back() == '/')) profile.pop_back();
    return profile + "_devtools";
}

FallbackBrowserControl::FallbackBrowserControl(Loop& loop, std::unique_ptr<BrowserControl> first, Factory makeFallback,
                                               FallbackOptions options)
    : _loop(loop),
      _first(std::move(first)),
      _active(_first.get()),
      _makeFallback(std::move(makeFallback)),
      _options(options) {
    forwardEvents();
}

FallbackBrowserControl::~FallbackBrowserControl() {
    _lifetime.end();
    _innerNavigation.reset();
    _innerMessages.reset();
    _innerLost.reset();
}

void FallbackBrowserControl::forwardEvents() {
    _innerNavigation = _active->onNavigationCompleted(_lifetime.bind([this] {
        // The handlers are called from a copy, since one of them may subscribe or unsubscribe
        // meanwhile. A handler removed during the walk still gets this event.
        auto handlers = _navigationHandlers;
        for (auto& [id, h] : handlers) h();
    }));
    _innerMessages = _active->onWebMessage(_lifetime.bind([this](const WebMessage& message) {
        auto handlers = _messageHandlers;
        for (auto& [id, h] : handlers) h(message);
    }));
    _innerLost = _active->onLost(_lifetime.bind([this](const std::string& why) {
        auto handlers = _lostHandlers;
        for (auto& [id, h] : handlers) h(why);
    }));
}

// Races the step against a timer and returns whether the step succeeded. On false the move has
// already been made, so the caller has only to carry on with _active.
Task<bool> FallbackBrowserControl::tryFirst(Task<void> step, Millis timeoutMs, const char* what) {
    Completion<bool> outcome;
    auto why = std::make_shared<std::string>();
    Timer timer = Timer::once(_loop, timeoutMs, [outcome, why, timeoutMs]() mutable {
        // Whole seconds: 20000 ms reads "no answer within 20 s".
        if (why->empty()) *why = "no answer within " + std::to_string(timeoutMs / 1000) + " s";
        outcome.resolve(false);
    });
    // The step runs on its own, and a timeout does not cancel it. It shares just the outcome and
    // the reason, so it can end late without touching this object.
    watchStep(std::move(step), outcome, why).unawaited("Browser", "watching a WebView2 start step");
    const bool ok = co_await _lifetime.guard(outcome.task());
    timer.cancel();
    if (!ok) co_await _lifetime.guard(moveToFallback(std::string(what) + ": " + *why));
    co_return ok;
}

Task<void> FallbackBrowserControl::moveToFallback(std::string why) {
    if (_fellBack) co_return;
    // Set before anything else, so a second failing step cannot make the move again.
    _fellBack = true;
    _reason = why;
    AppStorage::log("Browser: WebView2 did not start (" + why + "); moving to the DevTools backend");
    _innerNavigation.reset();
    _innerMessages.reset();
    _innerLost.reset();
    // A first load still waiting ends here (and lets go of its subscription).
    _firstNavigation.reject(std::make_exception_ptr(std::runtime_error("moved to the DevTools backend")));
    // The first backend lets go of everything it made; a late answer from
    // its runtime finds nothing to call.
    try {
        // The task is kept and not awaited here, because a backend that stopped answering could
        // hold up the move.
        _disposals.push_back(_first->dispose());
    } catch (...) {
        debugLog("[Browser] WebView2 dispose error: " + describeError(std::current_exception()));
    }
    _fallback = _makeFallback ? _makeFallback() : nullptr;
    if (!_fallback) _fallback = std::make_unique<UnavailableBrowserControl>(kNoBrowserError);
    _active = _fallback.get();
    const char* name = _active->backend() == BrowserBackend::devTools ? "DevTools" : "none";
    AppStorage::log(std::string("Browser: now on the ") + name + " backend");
    forwardEvents();
    if (_boundsSet) _active->setBounds(_bounds, _visible);
}

// Does its work once, and not until a profile folder is known, so each later step can call it
// freely. A failure is logged rather than passed on, and is not tried again.
Task<void> FallbackBrowserControl::fallbackEnvironment() {
    if (_fallbackEnvironmentDone || !_profile) co_return;
    _fallbackEnvironmentDone = true;
    try {
        co_await _lifetime.guard(_active->initializeEnvironment(fallbackProfileFolder(*_profile)));
    } catch (...) {
        AppStorage::log("Browser: initializeEnvironment: " + describeError(std::current_exception()));
    }
}

Task<void> FallbackBrowserControl::initializeEnvironment(const std::string& userDataFolderUtf8) {
    // Kept even when the first backend succeeds, since a later step may still move and then needs
    // the folder.
    _profile = userDataFolderUtf8;
    if (!_fellBack) {
        if (_firstEnvironmentDone) co_return;
        const bool created = co_await _lifetime.guard(tryFirst(
            _first->initializeEnvironment(userDataFolderUtf8), _options.environmentTimeoutMs,
            "creating the WebView2 environment"));
        if (created) {
            _firstEnvironmentDone = true;
            co_return;
        }
    }
    co_await _lifetime.guard(fallbackEnvironment());
}

Task<void> FallbackBrowserControl::initialize() {
    if (!_fellBack) {
        const bool created = co_await _lifetime.guard(
            tryFirst(_first->initialize(), _options.controllerTimeoutMs, "creating the WebView2 controller"));
        if (created) co_return;
    }
    // Reached after a move just now or in an earlier step; if the environment was already set up,
    // this does nothing.
    co_await _lifetime.guard(fallbackEnvironment());
    co_await _lifetime.guard(_active->initialize());
}

Task<void> FallbackBrowserControl::setPopupsInSameView() {
    // Remembered because the setting is lost with the first backend; loadUrl() applies it again
    // after a move.
    _popupsInSameView = true;
    return _active->setPopupsInSameView();
}

Task<void> FallbackBrowserControl::firstLoad(std::string url) {
    Completion<void> navigated;
    // Shares the completion with moveToFallback(), which rejects it so that this coroutine does
    // not wait forever.
    _firstNavigation = navigated;
    // Subscribed before the load starts, so a navigation that completes during loadUrl() is not
    // missed.
    BrowserSubscription subscription = _first->onNavigationCompleted([navigated]() mutable { navigated.resolve(); });
    co_await _lifetime.guard(_first->loadUrl(url));
    co_await _lifetime.guard(navigated.task());
    // A navigation can complete without the page having loaded; throwing makes tryFirst() count
    // that as a failed step.
    if (!_first->lastNavigationSucceeded()) throw std::runtime_error("the page " + url + " did not load");
}

Task<void> FallbackBrowserControl::loadUrl(const std::string& url) {
    if (!_fellBack) {
        // After one good page, loads go straight to the first backend, and a failure reaches the
        // caller without a move.
        if (_firstPageLoaded) {
            co_await _lifetime.guard(_first->loadUrl(url));
            co_return;
        }
        const bool loaded = co_await _lifetime.guard(
            tryFirst(firstLoad(url), _options.firstNavigationTimeoutMs, "loading the first page in WebView2"));
        if (loaded) {
            _firstPageLoaded = true;
            co_return;
        }
        // The session starts over on the second backend.
        co_await _lifetime.guard(fallbackEnvironment());
        co_await _lifetime.guard(_active->initialize());
        if (_popupsInSameView) co_await _lifetime.guard(_active->setPopupsInSameView());
    }
    co_await _lifetime.guard(_active->loadUrl(url));
}

BrowserSubscription FallbackBrowserControl::onNavigationCompleted(std::function<void()> handler) {
    return subscribe(_navigationHandlers, _nextHandler, _lifetime, std::move(handler));
}

BrowserSubscription FallbackBrowserControl::onWebMessage(std::function<void(const WebMessage&)> handler) {
    return subscribe(_messageHandlers, _nextHandler, _lifetime, std::move(handler));
}

BrowserSubscription FallbackBrowserControl::onLost(std::function<void(const std::string&)> handler) {
    return subscribe(_lostHandlers, _nextHandler, _lifetime, std::move(handler));
}

void FallbackBrowserControl::setBounds(BrowserBounds bounds, bool visible) {
    _bounds = bounds;
    _visible = visible;
    // Tells moveToFallback() that there are bounds to repeat; without it the new backend would get
    // default ones.
    _boundsSet = true;
    _active->setBounds(bounds, visible);
}

Task<void> FallbackBrowserControl::dispose() {
    // Unhooked before the backend ends, so that events from its shutdown do not reach the callers'
    // handlers.
    _innerNavigation.reset();
    _innerMessages.reset();
    _innerLost.reset();
    co_await _lifetime.guard(_active->dispose());
}

}  // namespace quelvar
