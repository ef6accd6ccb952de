#include <windows.h>
#include <shellapi.h>

#include "platform/shell_open.h"
#include "platform/stand_in.h"
#include "wide_text.h"

namespace quelvar::platform {

bool openAddress(const std::string& address) {
    if (!isOpenableAddress(address)) return false;
    if (standin::active()) return standin::openAddress(address);
    const std::wstring wide = widen(address);
    // Values above 32 mean the shell handed the address on.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

bool openFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return false;
    if (standin::active()) return standin::openFolder(narrow(folder.wstring()));
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"explore", folder.wstring().c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

}  // namespace quelvar::platform
