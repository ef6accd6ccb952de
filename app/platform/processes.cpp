#include "platform/processes.h"

namespace quelvar::platform {

std::string quoteWindowsArgument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        return std::string(argument);
    }
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Each backslash before a quote is doubled, and the quote escaped.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    // Backslashes before the closing quote are doubled too.
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

std::string buildWindowsCommandLine(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty()) throw ProcessError("no program given");
    if (program.find('"') != std::string::npos || program.find('\0') != std::string::npos) {
        throw ProcessError("a program path may not contain a double quote: " + program);
    }
    // The program name is parsed by simpler rules (no escapes), so it is
    // always quoted as a whole.
    std::string line = "\"" + program + "\"";
    for (const std::string& argument : arguments) {
        if (argument.find('\0') != std::string::npos) throw ProcessError("an argument contains a NUL character");
        line += ' ';
        line += quoteWindowsArgument(argument);
    }
    return line;
}

Task<int> runProcess(const std::string& program, const std::vector<std::string>& arguments, Millis timeoutMs) {
    return runProcess(program, arguments, timeoutMs, Loop::current());
}

}  // namespace quelvar::platform
