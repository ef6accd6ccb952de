/*
 * Picks the paste keys for a window and checks the program names a user types for their own list.
 * The lookup tries the user's map, then the built-in table, and ends at Ctrl+V. Executable names
 * are compared in lower case, and methods are stored as text ids that convert both ways.
 */
#include "services/paste_methods.h"

#include <algorithm>
#include <cctype>

#include "core/unicode_text.h"

namespace quelvar {

namespace {

// A match on either field is enough when both are set. The executable must be written in lower
// case, since it is compared with a lowered name; the class is compared exactly.
struct Entry {
    const char* className;   // null: by executable only
    const char* executable;  // null: by class only
    PasteMethod method;
};

// Programs whose windows do not paste with Ctrl+V.
constexpr Entry kTable[] = {
    {"CASCADIA_HOSTING_WINDOW_CLASS", "windowsterminal.exe", PasteMethod::ctrlShiftV},
    {nullptr, "alacritty.exe", PasteMethod::ctrlShiftV},
    {nullptr, "wezterm-gui.exe", PasteMethod::ctrlShiftV},
    {"ConsoleWindowClass", nullptr, PasteMethod::shiftInsert},
    {"mintty", "mintty.exe", PasteMethod::shiftInsert},
    {"PuTTY", "putty.exe", PasteMethod::shiftInsert},
    {"KiTTY", "kitty.exe", PasteMethod::shiftInsert},
    // Remote sessions: the clipboard may not reach the other machine.
    {"TscShellContainerClass", "mstsc.exe", PasteMethod::typing},
    {nullptr, "msrdc.exe", PasteMethod::typing},
    {nullptr, "vmconnect.exe", PasteMethod::typing},
    {nullptr, "wfica32.exe", PasteMethod::typing},
};

std::string lower(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter keeps bytes from 0x80 up from reaching std::tolower as negative
    // values, which it does not accept.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    return out;
}

}  // namespace

std::string_view pasteMethodId(PasteMethod method) {
    switch (method) {
        case PasteMethod::ctrlV: return "ctrlV";
        case PasteMethod::ctrlShiftV: return "ctrlShiftV";
        case PasteMethod::shiftInsert: return "shiftInsert";
        case PasteMethod::typing: return "typing";
    }
    return "ctrlV";
}

std::optional<PasteMethod> pasteMethodFromId(std::string_view id) {
    // Searching through pasteMethodId keeps both directions in step, but a new method has to be
    // added to this list too.
    for (PasteMethod m : {PasteMethod::ctrlV, PasteMethod::ctrlShiftV, PasteMethod::shiftInsert, PasteMethod::typing})
        if (pasteMethodId(m) == id) return m;
    return std::nullopt;
}

PasteMethod pasteMethodFor(const platform::ForegroundWindow& window,
                           const std::map<std::string, std::string>& userMethods) {
    const std::string executable = lower(window.executable);
    if (!executable.empty()) {
        for (const auto& [program, id] : userMethods) {
            if (lower(program) != executable) continue;
            // An id that is not known does not end the search: "putty.exe" stored with "abc" still
            // gets shiftInsert from the table.
            if (auto method = pasteMethodFromId(id)) return *method;
        }
    }
    for (const Entry& e : kTable) {
        if (e.className && window.className == e.className) return e.method;
        if (e.executable && !executable.empty() && executable == e.executable) return e.method;
    }
    return PasteMethod::ctrlV;
}

// Besides the folder separators and control characters.
constexpr std::u32string_view kNotInFileNames = U"<>\"|?*";

TypedProgramName checkTypedProgramName(std::string_view typed) {
    const std::string_view name = text::trimSpace(typed);
    if (name.empty()) return {{}, ProgramNameProblem::empty};
    ProgramNameProblem found = ProgramNameProblem::none;
    size_t chars = 0;
    for (size_t i = 0; i < name.size();) {
        char32_t cp = 0;
        // The decoder moves i past the character, so the loop has no step of its own.
        if (!text::decodeUtf8(name, i, cp)) return {{}, ProgramNameProblem::badCharacter};
        ++chars;
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return {{}, ProgramNameProblem::badCharacter};
        // A folder is told before any other fault: the likeliest mistake.
        if (cp == U'\\' || cp == U'/' || cp == U':')
            found = ProgramNameProblem::hasFolder;
        else if (found == ProgramNameProblem::none && kNotInFileNames.find(cp) != std::u32string_view::npos)
            found = ProgramNameProblem::badCharacter;
    }
    if (found != ProgramNameProblem::none) return {{}, found};
    // Counts code points, not bytes: 60 two-byte letters plus ".exe" make 64 and pass.
    if (chars > kProgramNameMaxChars) return {{}, ProgramNameProblem::tooLong};
    std::string lowered = lower(name);
    constexpr std::string_view kExe = ".exe";
    // The size test comes first so the subtraction cannot wrap. ".exe" alone (4 <= 4) is refused;
    // "a.exe" is compared from index 1 and passes.
    if (lowered.size() <= kExe.size() || lowered.compare(lowered.size() - kExe.size(), kExe.size(), kExe) != 0)
        return {{}, ProgramNameProblem::notAnExe};
    return {std::move(lowered), ProgramNameProblem::none};
}

}  // namespace quelvar
