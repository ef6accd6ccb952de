/*
 * Answers that there is no WebView2: no runtime version, no loaded loader and no control.
 */
#include "browser/webview2_browser_control.h"

namespace quelvar {

std::optional<std::string> webView2RuntimeVersion() { return std::nullopt; }

bool webView2LoaderLoaded() { return false; }

std::unique_ptr<BrowserControl> createWebView2Control(Loop&, void*) { return nullptr; }

}  // namespace quelvar
