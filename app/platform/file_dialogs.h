#pragma once
// The system's save and open dialogs. On Windows the common item dialogs,
// each shown on a thread of its own (the UI thread keeps drawing while the
// dialog is up; the owner window is disabled by the dialog as usual); the
// answer comes back on the loop that asked. Natively, and in Windows tests
// that install one, a stand-in answers instead.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/loop.h"
#include "core/task.h"
#include "platform/user32.h"

namespace quelvar::platform {

struct SaveDialogRequest {
    std::string title;          // the dialog's caption
    std::string suggestedName;  // proposed file name (no folder)
    std::string bytes;          // written to the chosen path
    WindowHandle owner = 0;     // its top-level window owns the dialog (0: none)
};

struct OpenDialogRequest {
    std::string title;
    // Extensions shown, without the dot ("json"); empty: all files.
    std::vector<std::string> extensions;
    WindowHandle owner = 0;
};

// Shows the save dialog; when the user picks a path, writes the bytes there
// (replacing the file in one step) and resolves with the path (UTF-8).
// Resolves with none when cancelled. Fails when the dialog cannot be shown
// or the file cannot be written.
Task<std::optional<std::string>> showSaveDialog(SaveDialogRequest request, Loop& loop);
Task<std::optional<std::string>> showSaveDialog(SaveDialogRequest request);

// Shows the open dialog; resolves with the chosen files (empty when
// cancelled).
Task<std::vector<std::string>> showOpenDialog(OpenDialogRequest request, Loop& loop);
Task<std::vector<std::string>> showOpenDialog(OpenDialogRequest request);

// The filter line of the open dialog for a list of extensions:
// {"JSON files (*.json)", "*.json"}; several extensions are joined with ';'.
struct DialogFilter {
    std::string name;
    std::string pattern;
};
DialogFilter dialogFilter(const std::vector<std::string>& extensions);

// The stand-in that answers instead of a real dialog. A save answer is the
// chosen path (the bytes are then written there as by the real dialog) or
// none for a cancelled dialog; an open answer lists the chosen files.
struct FileDialogStandIn {
    std::function<std::optional<std::string>(const SaveDialogRequest&)> onSave;
    std::function<std::vector<std::string>(const OpenDialogRequest&)> onOpen;
    std::vector<SaveDialogRequest> saveRequests;
    std::vector<OpenDialogRequest> openRequests;
};

// Installs a stand-in for the life of the scope (nested scopes are not
// supported). Natively a dialog without a stand-in is cancelled.
class FileDialogStandInScope {
public:
    FileDialogStandInScope();
    ~FileDialogStandInScope();
    FileDialogStandInScope(const FileDialogStandInScope&) = delete;
    FileDialogStandInScope& operator=(const FileDialogStandInScope&) = delete;
    FileDialogStandIn& standIn() { return _standIn; }

private:
    FileDialogStandIn _standIn;
};

namespace detail {
FileDialogStandIn* fileDialogStandIn();
// The stand-in's answers, as the real dialogs give them.
Task<std::optional<std::string>> standInSave(FileDialogStandIn& standIn, SaveDialogRequest request);
Task<std::vector<std::string>> standInOpen(FileDialogStandIn& standIn, OpenDialogRequest request);
}  // namespace detail

}  // namespace quelvar::platform
