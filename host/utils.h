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

// True when one whole argument is a start-hidden flag.
bool HasStartHiddenArgument(const std::vector<std::string>& arguments);

// True when the raw command line contains a start-hidden flag anywhere.
bool CommandLineMentionsStartHidden(const std::wstring& command_line);

}  // namespace quelvar
