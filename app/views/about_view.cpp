#include "views/about_view.h"

#include "constants/product_site.h"
#include "platform/clipboard.h"
#include "platform/processes.h"

namespace quelvar {

const AboutViewState::Link AboutViewState::kLinks[3] = {
    {"Documentation", "Guides & tutorials", 0xEA19, site::kDocs},
    {"Support", "Get help & questions", 0xF0E2, site::kContact},
    {"Report an Issue", "Feedback & bug reports", 0xE868, site::kContact},
};

Task<void> AboutViewState::_openUrl(std::string url, std::string label) {
    auto toast = _context.onToast;
    try {
        // The address opens even when the clipboard stays busy; the toast
        // only confirms a copy that happened.
        if (co_await platform::setClipboardText(url) && toast) toast(label + " link copied: " + url);
        // The system opens the address in the default browser; nobody waits.
        platform::runProcess(platform::systemProgramPath("cmd"), {"/c", "start", url}, 10000);
    } catch (...) {
    }
}

Task<void> AboutViewState::_openWebsite() { return _openUrl(site::kHome, "Website"); }

}  // namespace quelvar
