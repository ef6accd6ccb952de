#pragma once
// UTF-8 <-> UTF-16 and UTF-8 <-> filesystem paths: the one conversion of the
// module, the UI engine and the host. Text is kept as UTF-8; it crosses to the
// system through these helpers only.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quelvar::platform {

// Invalid input becomes U+FFFD.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
// UTF-16 that holds an unpaired surrogate gives nothing.
std::optional<std::string> narrowExact(std::wstring_view utf16);

inline std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string pathToUtf8(const std::filesystem::path& p) {
    auto s = p.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace quelvar::platform
