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

// A program's file name as the user typed it, for the user's list. Good
// when, once trimmed, it is a bare file name ending in ".exe" (any case) of
// at most kProgramNameMaxChars characters: no folder or drive ("\", "/",
// ":"), no control character and none of the characters Windows keeps out
// of file names; it is stored lower-cased, as the table compares.
enum class ProgramNameProblem {
    none,
    empty,
    hasFolder,     // a path: "\", "/" or ":"
    badCharacter,  // a control character, one of <>"|?*, or text that is not UTF-8
    tooLong,
    notAnExe,      // no ".exe" at the end, or nothing before it
};
constexpr size_t kProgramNameMaxChars = 64;
struct TypedProgramName {
    std::string name;  // trimmed and lower-cased; empty unless good
    ProgramNameProblem problem = ProgramNameProblem::none;
};
TypedProgramName checkTypedProgramName(std::string_view typed);

}  // namespace quelvar
