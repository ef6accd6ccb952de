// Natively the keyboard is the stand-in's.
#include "platform/registered_hotkey.h"
#include "platform/stand_in.h"

namespace quelvar::platform {

std::unique_ptr<RegisteredHotkey> RegisteredHotkey::claim(int vk, std::function<void()> onPress, std::string& why,
                                                          unsigned modifiers) {
    return standin::claimHotkey(vk, std::move(onPress), why, modifiers);
}

}  // namespace quelvar::platform
