#pragma once
// Which keys a program takes for a paste: one table by window class and
// executable, and the user's own list (the settings' `pasteMethods`) before
// it.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foreground_window.h"

namespace quelvar {

enum class PasteMethod {
    ctrlV,        // the default
    ctrlShiftV,   // Windows Terminal and terminals that bind it
    shiftInsert,  // the classic console, mintty, PuTTY
    typing,       // the text as Unicode key events: remote sessions, where the clipboard may not be shared
};

// "ctrlV", "ctrlShiftV", "shiftInsert", "typing".
std::string_view pasteMethodId(PasteMethod method);
std::optional<PasteMethod> pasteMethodFromId(std::string_view id);

// The method for `window`: the user's choice for its executable (names as
// stored, compared without regard to case), else the table's entry for its
// class or executable, else Ctrl+V.
PasteMethod pasteMethodFor(const platform::ForegroundWindow& window,
                           const std::map<std::string, std::string>& userMethods);

}  // namespace quelvar
