/*
 * Decides by prefix, length and a byte scan whether an address may go to the shell; openAddress
 * asks it first.
 */
#include "platform/shell_open.h"

namespace quelvar::platform {

bool isOpenableAddress(const std::string& address) {
    const bool scheme = address.rfind("https://", 0) == 0 || address.rfind("ms-settings:", 0) == 0;
    if (!scheme || address.size() > 2048) return false;
    // Unsigned, because UTF-8 bytes above 0x7f could otherwise be negative and count as control
    // characters.
    for (unsigned char c : address)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace quelvar::platform
