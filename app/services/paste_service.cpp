#include "services/paste_service.h"

#include <cstdint>

#include "platform/clipboard.h"

namespace quelvar {

platform::LibraryHandle PasteService::_user32 = nullptr;
platform::user32::KeybdEventFn PasteService::_keybdEvent = nullptr;
platform::LibraryHandle WindowHelper::_user32 = nullptr;
platform::user32::GetActiveWindowFn WindowHelper::_getActiveWindow = nullptr;

namespace {

bool isSpace(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Decodes one UTF-8 character at `i`; malformed bytes count as non-space.
char32_t decodeAt(std::string_view s, size_t i, size_t& length) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
        length = 1;
        return 0xFFFD;
    }
    char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) {
        const unsigned char cont = static_cast<unsigned char>(s[i + k]);
        if ((cont & 0xC0) != 0x80) {
            length = 1;
            return 0xFFFD;
        }
        c = (c << 6) | (cont & 0x3F);
    }
    length = static_cast<size_t>(extra) + 1;
    return c;
}

}  // namespace

bool PasteService::isBlank(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        if (!isSpace(decodeAt(text, i, length))) return false;
        i += length;
    }
    return true;
}

Task<bool> PasteService::copyAndAutoPaste(std::string text) {
    if (isBlank(text)) co_return false;
    try {
        // The text goes on the clipboard exactly as given, blanks included.
        const bool copied = co_await platform::setClipboardText(text);
        if (!copied) co_return false;
        co_await delay(kPasteDelayMs);
        _simulateCtrlV();
        co_return true;
    } catch (...) {
        co_return false;
    }
}

void PasteService::_simulateCtrlV() {
    auto keybdEvent = platform::bindUser32(_user32, _keybdEvent, "keybd_event");
    keybdEvent(static_cast<std::uint8_t>(platform::kVkControl), 0, 0, 0);
    keybdEvent(static_cast<std::uint8_t>(platform::kVkV), 0, 0, 0);
    keybdEvent(static_cast<std::uint8_t>(platform::kVkV), 0, platform::kKeyEventKeyUp, 0);
    keybdEvent(static_cast<std::uint8_t>(platform::kVkControl), 0, platform::kKeyEventKeyUp, 0);
}

void PasteService::_resetForTests() {
    _user32 = nullptr;
    _keybdEvent = nullptr;
}

platform::WindowHandle WindowHelper::getActiveHwnd() {
    auto getActiveWindow = platform::bindUser32(_user32, _getActiveWindow, "GetActiveWindow");
    return reinterpret_cast<platform::WindowHandle>(getActiveWindow());
}

void WindowHelper::_resetForTests() {
    _user32 = nullptr;
    _getActiveWindow = nullptr;
}

}  // namespace quelvar
