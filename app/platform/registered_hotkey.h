#pragma once
// A key claimed system-wide with RegisterHotKey: while the claim holds,
// Windows hands the key's presses to us and no longer to the window in
// front (F8 would otherwise also step a debugger or extend a selection in
// Word). One press, one call: held keys do not repeat.
#include <functional>
#include <memory>
#include <string>

namespace quelvar::platform {

class RegisteredHotkey {
public:
    virtual ~RegisteredHotkey() = default;

    // Claims `vk` without modifiers; `onPress` runs on the calling (UI)
    // thread at each press. Null when the key could not be claimed, most
    // often because another program holds it; `why` then says so.
    static std::unique_ptr<RegisteredHotkey> claim(int vk, std::function<void()> onPress, std::string& why);
};

}  // namespace quelvar::platform
