#pragma once
// Commands the host sends the module: a message-only window of the class
// kModuleCommandWindowClass (common/host_messages.h) that the host finds and
// posts to. Today: the tray menu's "Paste Last Dictation". Natively there is
// no window; tests hand the commands in with deliverPasteLast().
#include <functional>
#include <memory>

namespace quelvar::platform {

class HostCommandWindow {
public:
    struct Handlers {
        std::function<void()> onPasteLast;
    };
    // The window exists until destroyed. Errors (no window could be made)
    // are logged; the commands then do not arrive.
    explicit HostCommandWindow(Handlers handlers);
    ~HostCommandWindow();
    HostCommandWindow(const HostCommandWindow&) = delete;
    HostCommandWindow& operator=(const HostCommandWindow&) = delete;

    // What the window does with WM_PASTE_LAST_DICTATION, for every window
    // alive (also the tests' way in).
    static void deliverPasteLast();

private:
    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace quelvar::platform
