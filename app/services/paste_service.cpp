#include "services/paste_service.h"

#include <cstdint>

#include "core/unicode_text.h"
#include "platform/clipboard.h"

namespace quelvar {

bool PasteService::isBlank(std::string_view text) { return text::isBlank(text); }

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
    using platform::user32::keybdEvent;
    keybdEvent(static_cast<std::uint8_t>(platform::kVkControl), 0, 0, 0);
    keybdEvent(static_cast<std::uint8_t>(platform::kVkV), 0, 0, 0);
    keybdEvent(static_cast<std::uint8_t>(platform::kVkV), 0, platform::kKeyEventKeyUp, 0);
    keybdEvent(static_cast<std::uint8_t>(platform::kVkControl), 0, platform::kKeyEventKeyUp, 0);
}

}  // namespace quelvar
