#include "platform/file_dialogs.h"

namespace quelvar::platform {

// There are no system dialogs natively: the stand-in answers, and without
// one every dialog is cancelled.
Task<std::optional<std::string>> showSaveDialog(SaveDialogRequest request, Loop&) {
    if (auto* standIn = detail::fileDialogStandIn()) return detail::standInSave(*standIn, std::move(request));
    return readyTask(std::optional<std::string>());
}

Task<std::vector<std::string>> showOpenDialog(OpenDialogRequest request, Loop&) {
    if (auto* standIn = detail::fileDialogStandIn()) return detail::standInOpen(*standIn, std::move(request));
    return readyTask(std::vector<std::string>());
}

}  // namespace quelvar::platform
