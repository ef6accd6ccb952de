#pragma once
// UTF-8 <-> UTF-16 and UTF-8 <-> filesystem paths. The module keeps text as
// UTF-8 everywhere; paths cross to the system through these helpers only.
#include <filesystem>
#include <string>
#include <string_view>

namespace quelvar::platform {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

inline std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string pathToUtf8(const std::filesystem::path& p) {
    auto s = p.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace quelvar::platform
