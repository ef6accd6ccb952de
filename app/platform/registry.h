#pragma once
// Reading the current user's registry (writes go through `reg`).
#include <cstdint>
#include <optional>
#include <string>

namespace quelvar::platform {

// The text of a string value under HKEY_CURRENT_USER\<subKey>; none when the
// key or the value is missing, is not a string, or cannot be read.
std::optional<std::string> readUserRegistryString(const std::string& subKey, const std::string& valueName);

// The number of a DWORD value under HKEY_CURRENT_USER\<subKey>; none when the
// key or the value is missing, is not a DWORD, or cannot be read.
std::optional<std::uint32_t> readUserRegistryDword(const std::string& subKey, const std::string& valueName);

}  // namespace quelvar::platform
