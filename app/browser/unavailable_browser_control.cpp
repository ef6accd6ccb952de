/*
 * Answers each page operation with a task that has already failed with the stored reason, so
 * callers meet the error as a task result and not as a throw. The version query, environment
 * set-up and dispose() finish at once without error, and the subscriptions hand back a dummy
 * token.
 */
#include "browser/unavailable_browser_control.h"

#include <stdexcept>

namespace quelvar {

Task<void> UnavailableBrowserControl::fail() {
    return failedTask<void>(std::make_exception_ptr(std::runtime_error(_reason)));
}

// No version is a successful answer here, not a failure.
Task<std::optional<std::string>> UnavailableBrowserControl::runtimeVersion() {
    return readyTask<std::optional<std::string>>(std::nullopt);
}
// Only remembers nothing: there is no environment to make.
Task<void> UnavailableBrowserControl::initializeEnvironment(const std::string&) { return readyTask(); }
Task<void> UnavailableBrowserControl::initialize() { return fail(); }
Task<void> UnavailableBrowserControl::setPopupsInSameView() { return fail(); }
Task<void> UnavailableBrowserControl::loadUrl(const std::string&) { return fail(); }
Task<void> UnavailableBrowserControl::reload() { return fail(); }
// fail() cannot serve here because its task carries no Json.
Task<Json> UnavailableBrowserControl::executeScript(const std::string&) {
    return failedTask<Json>(std::make_exception_ptr(std::runtime_error(_reason)));
}
Task<void> UnavailableBrowserControl::clearCookies() { return fail(); }
Task<void> UnavailableBrowserControl::clearCache() { return fail(); }
// The handler is never stored or called; the token is non-null.
BrowserSubscription UnavailableBrowserControl::onNavigationCompleted(std::function<void()>) {
    return std::make_shared<int>(0);
}
BrowserSubscription UnavailableBrowserControl::onWebMessage(std::function<void(const WebMessage&)>) {
    return std::make_shared<int>(0);
}
Task<void> UnavailableBrowserControl::dispose() { return readyTask(); }

}  // namespace quelvar
