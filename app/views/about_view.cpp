/*
 * Holds the about page's link table and the actions behind its clicks. A link click runs as a
 * coroutine that waits for the clipboard and then goes on to the browser, while the log folder
 * opens in a plain call. Both report through the page context's toast callback, which may be empty
 * and is tested before use.
 */
#include "views/about_view.h"

#include "constants/app_storage.h"
#include "constants/product_site.h"
#include "core/debug_log.h"
#include "platform/clipboard.h"
#include "platform/shell_open.h"
#include "wide_text.h"

namespace quelvar {

const AboutViewState::Link AboutViewState::kLinks[3] = {
    {"Documentation", "Guides & tutorials", 0xEA19, site::kDocs},
    {"Support", "Get help & questions", 0xF0E2, site::kContact},
    {"Report an Issue", "Feedback & bug reports", 0xE868, site::kContact},
};

Task<void> AboutViewState::_openUrl(std::string url, std::string label) {
    // Copied before the wait, so nothing after co_await reads this object; url and label are taken
    // by value for the same reason.
    auto toast = _context.onToast;
    // The address opens even when the clipboard stays busy; the toast only
    // confirms a copy that happened.
    bool copied = false;
    try {
        copied = co_await platform::setClipboardText(url);
    } catch (const std::exception& e) {
        debugLog(std::string("[AboutView] The link could not be copied: ") + e.what());
    }
    if (copied && toast) toast(label + " link copied: " + url);
    // The default browser opens it; nobody waits.
    if (!platform::openAddress(url) && toast) toast("Your browser could not be opened: " + url);
}

Task<void> AboutViewState::_openWebsite() { return _openUrl(site::kHome, "Website"); }

void AboutViewState::_openLogFolder() {
    const std::filesystem::path folder = AppStorage::logFile().parent_path();
    if (platform::openFolder(folder)) return;
    logWarning("AboutView", "The log folder could not be opened: " + platform::pathToUtf8(folder));
    if (_context.onToast) _context.onToast("The log folder could not be opened: " + platform::pathToUtf8(folder));
}

}  // namespace quelvar
