#include "platform/file_dialogs.h"

#include "platform/files.h"
#include "wide_text.h"

namespace quelvar::platform {

namespace {
FileDialogStandIn* g_standIn = nullptr;
}

FileDialogStandInScope::FileDialogStandInScope() { g_standIn = &_standIn; }
FileDialogStandInScope::~FileDialogStandInScope() {
    // Clears the pointer only while it is still this scope's own.
    if (g_standIn == &_standIn) g_standIn = nullptr;
}

// {"json", "txt"} gives the name "JSON/TXT files (*.json;*.txt)" and the pattern "*.json;*.txt".
DialogFilter dialogFilter(const std::vector<std::string>& extensions) {
    if (extensions.empty()) return {"All files (*.*)", "*.*"};
    std::string patterns;
    std::string upper;
    for (const auto& ext : extensions) {
        if (!patterns.empty()) {
            patterns += ';';
            upper += '/';
        }
        patterns += "*." + ext;
        // Raises ASCII letters only; the bytes of other UTF-8 characters pass unchanged.
        for (char c : ext) upper += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    return {upper + " files (" + patterns + ")", patterns};
}

Task<std::optional<std::string>> showSaveDialog(SaveDialogRequest request) {
    return showSaveDialog(std::move(request), Loop::current());
}

Task<std::vector<std::string>> showOpenDialog(OpenDialogRequest request) {
    return showOpenDialog(std::move(request), Loop::current());
}

namespace detail {

FileDialogStandIn* fileDialogStandIn() { return g_standIn; }

Task<std::optional<std::string>> standInSave(FileDialogStandIn& standIn, SaveDialogRequest request) {
    standIn.saveRequests.push_back(request);
    // A throw from the callback or the write becomes a failed task, as with a real dialog. The
    // request is already recorded by then.
    try {
        std::optional<std::string> path = standIn.onSave ? standIn.onSave(request) : std::nullopt;
        if (path) writeFileAtomically(pathFromUtf8(*path), request.bytes);
        return readyTask(std::move(path));
    } catch (...) {
        return failedTask<std::optional<std::string>>(std::current_exception());
    }
}

Task<std::vector<std::string>> standInOpen(FileDialogStandIn& standIn, OpenDialogRequest request) {
    standIn.openRequests.push_back(request);
    try {
        return readyTask(standIn.onOpen ? standIn.onOpen(request) : std::vector<std::string>{});
    } catch (...) {
        return failedTask<std::vector<std::string>>(std::current_exception());
    }
}

}  // namespace detail

}  // namespace quelvar::platform
