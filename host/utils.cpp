/*
 * Turns the process's wide command line into UTF-8 strings; an argument that does not convert
 * keeps its position as an empty string, and a failed parse gives an empty list.
 */
#include "utils.h"

#include <windows.h>
#include <shellapi.h>

#include "wide_text.h"

namespace quelvar {

std::string Utf8FromUtf16(const wchar_t* utf16) {
    if (utf16 == nullptr) return {};
    return platform::narrowExact(utf16).value_or(std::string());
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
