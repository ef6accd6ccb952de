#pragma once
// "Paste Last Dictation": the newest dictation of the history pasted again
// into the window in front, through the dictation's own delivery (its paste
// method and clipboard handling) and with the bar telling what happened:
// "Pasted to Cursor!", or "Copied – press Ctrl+V" when the keys could not be
// delivered. Nothing while a dictation is under way.
#include <functional>
#include <optional>
#include <string>

#include "core/task.h"
#include "services/paste_service.h"

namespace quelvar {

class PasteLastService {
public:
    struct Source {
        // The newest dictation's text; none when the history is empty.
        std::function<std::optional<std::string>()> newestText;
        // No dictation is recording or on its way: the bar is free.
        std::function<bool()> idle;
    };

    static constexpr Millis kPastedHoldMs = 2000;
    static constexpr Millis kCopiedHoldMs = 4000;

    // Pastes the newest text; its outcome (none when nothing was tried).
    static Task<std::optional<PasteOutcome>> pasteNewest(Source source);
};

}  // namespace quelvar
