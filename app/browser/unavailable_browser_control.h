#pragma once
// The control used when neither backend can run: every page operation fails
// with the same clear error, dispose() and the subscriptions do nothing.
#include <string>

#include "browser/browser_control.h"

namespace quelvar {

class UnavailableBrowserControl : public BrowserControl {
public:
    explicit UnavailableBrowserControl(std::string reason) : _reason(std::move(reason)) {}

    BrowserBackend backend() const override { return BrowserBackend::none; }
    Task<std::optional<std::string>> runtimeVersion() override;
    Task<void> initializeEnvironment(const std::string& userDataFolderUtf8) override;
    Task<void> initialize() override;
    Task<void> setPopupsInSameView() override;
    Task<void> loadUrl(const std::string& url) override;
    Task<void> reload() override;
    Task<Json> executeScript(const std::string& script) override;
    Task<void> clearCookies() override;
    Task<void> clearCache() override;
    BrowserSubscription onNavigationCompleted(std::function<void()> handler) override;
    BrowserSubscription onWebMessage(std::function<void(const WebMessage&)> handler) override;
    void setBounds(BrowserBounds bounds, bool visible) override {}
    void bringToFront() override {}
    Task<void> dispose() override;

    const std::string& reason() const { return _reason; }

private:
    std::string _reason;
    Task<void> fail();
};

}  // namespace quelvar
