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

    // Claims `vk` with the modifiers (MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4,
    // MOD_WIN 8; none by default); `onPress` runs on the calling (UI)
    // thread at each press. Null when the key could not be claimed, most
    // often because another program holds it; `why` then says so.
    static std::unique_ptr<RegisteredHotkey> claim(int vk, std::function<void()> onPress, std::string& why,
                                                   unsigned modifiers = 0);
    // The reason claim() gives when another program holds the key.
    static constexpr const char* kHeldElsewhere = "another program holds it";
};

}  // namespace quelvar::platform
