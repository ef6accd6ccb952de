#include <windows.h>

#include <vector>

#include "platform/registry.h"
#include "platform/stand_in.h"
#include "wide_text.h"

namespace quelvar::platform {

std::optional<std::string> readUserRegistryString(const std::string& subKey, const std::string& valueName) {
    if (standin::active()) return standin::readUserRegistryString(subKey, valueName);
    const std::wstring key = widen(subKey);
    const std::wstring name = widen(valueName);
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The first call only asked for the size in bytes. One element is added on top: an answer of
    // 10 bytes gives 6 wchar_t, offered to the second call as 12 bytes.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1);
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, buffer.data(), &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;  // changed in between; the caller reads again later
    }
    // The size now counts the bytes really written, terminator included. Trailing nulls are cut so
    // that they don't end up inside the returned string.
    size_t length = size / sizeof(wchar_t);
    while (length > 0 && buffer[length - 1] == L'\0') --length;
    return narrow(std::wstring_view(buffer.data(), length));
}

std::optional<std::uint32_t> readUserRegistryDword(const std::string& subKey, const std::string& valueName) {
    if (standin::active()) return standin::readUserRegistryDword(subKey, valueName);
    const std::wstring key = widen(subKey);
    const std::wstring name = widen(valueName);
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace quelvar::platform
