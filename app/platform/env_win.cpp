/*
 * Asks Windows twice for each value, first for the size and then for the text.
 */
#include <windows.h>

#include <vector>

#include "platform/env.h"
#include "wide_text.h"

namespace quelvar::platform {

std::optional<std::string> getEnv(const std::string& name) {
    std::wstring wname = widen(name);
    // A return of 0 can mean missing or empty; clearing the last error first keeps an old code
    // from deciding which.
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    // n counts the terminating null and got does not: for "abc" n is 4 and got is 3.
    std::vector<wchar_t> buf(n);
    DWORD got = GetEnvironmentVariableW(wname.c_str(), buf.data(), n);
    if (got == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return narrow(std::wstring_view(buf.data(), got));
}

std::filesystem::path currentDirectory() {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return std::filesystem::path(L".");
    std::vector<wchar_t> buf(n);
    DWORD got = GetCurrentDirectoryW(n, buf.data());
    return std::filesystem::path(std::wstring(buf.data(), got));
}

}  // namespace quelvar::platform
