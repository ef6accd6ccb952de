/*
 * Asks the shell for the roaming folder and copies the path before freeing the shell's buffer,
 * which the caller must release on failure too.
 */
#include <windows.h>
#include <shlobj.h>

#include "platform/app_support.h"

namespace quelvar::platform {

std::optional<std::filesystem::path> applicationSupportDirectory() {
    PWSTR raw = nullptr;
    HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &raw);
    if (FAILED(hr) || !raw) {
        if (raw) CoTaskMemFree(raw);
        return std::nullopt;
    }
    std::filesystem::path roaming(raw);
    CoTaskMemFree(raw);
    return roaming / L"Quelvar";
}

}  // namespace quelvar::platform
