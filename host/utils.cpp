#include "utils.h"

#include <windows.h>
#include <shellapi.h>

namespace quelvar {

std::string Utf8FromUtf16(const wchar_t* utf16) {
    if (utf16 == nullptr) return {};
    int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string utf8(static_cast<size_t>(length), '\0');
    int converted =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, utf8.data(), length, nullptr, nullptr);
    if (converted != length) return {};
    utf8.resize(static_cast<size_t>(length) - 1);  // the terminating NUL
    return utf8;
}

std::vector<std::string> GetCommandLineArguments() {
    std::vector<std::string> arguments;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) return arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(Utf8FromUtf16(argv[i]));
    LocalFree(argv);
    return arguments;
}

}  // namespace quelvar
