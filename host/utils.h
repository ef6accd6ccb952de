#pragma once
// Command-line helpers of the host.
#include <string>
#include <vector>

namespace quelvar {

// UTF-16 to UTF-8; a string that does not convert (unpaired surrogate, ...)
// gives an empty string.
std::string Utf8FromUtf16(const wchar_t* utf16);

// The process's arguments in UTF-8, without the program path.
std::vector<std::string> GetCommandLineArguments();

}  // namespace quelvar
