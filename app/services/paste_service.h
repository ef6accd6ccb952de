#pragma once
// Auto-paste: the transcript goes on the clipboard, and 60 ms later a
// simulated Ctrl+V lands it in whatever application has the keyboard focus.
#include <string>
#include <string_view>

#include "core/task.h"
#include "platform/user32.h"

namespace quelvar {

class PasteService {
public:
    static constexpr Millis kPasteDelayMs = 60;

    // True when the clipboard was set and the keys were sent. Blank text
    // gives false and leaves the clipboard alone; a clipboard that cannot be
    // set gives false and no keys.
    static Task<bool> copyAndAutoPaste(std::string text);

    // Ctrl down, V down, V up, Ctrl up. Throws when keybd_event cannot be bound.
    static void _simulateCtrlV();

    // Whether `text` is empty once leading and trailing white space is
    // removed (text::isBlank).
    static bool isBlank(std::string_view text);
};

}  // namespace quelvar
