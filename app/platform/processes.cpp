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

std::vector<std::string> splitWindowsArguments(std::string_view line) {
    // CommandLineToArgvW's rule: 2n backslashes before a quote give n and the
    // quote counts; 2n+1 give n and a literal quote; other backslashes are
    // literal. Quotes are counted in runs: `quotes` is 1 inside a quoted
    // part; the third quote of a run (counting the one that opened the
    // part) is a literal quote and ends the part, so "a""b" c is one
    // argument, a"b c; a run that ends on two closes the part.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::vector<std::string> out;
    std::size_t i = 0;
    const std::size_t n = line.size();
    for (;;) {
        while (i < n && blank(line[i])) ++i;
        if (i >= n) break;
        std::string arg;
        int quotes = 0;
        while (i < n && !(quotes == 0 && blank(line[i]))) {
            char c = line[i];
            if (c == '\\') {
                std::size_t backslashes = 0;
                while (i < n && line[i] == '\\') { ++backslashes; ++i; }
                if (i < n && line[i] == '"') {
                    arg.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) { arg += '"'; ++i; }
                } else {
                    arg.append(backslashes, '\\');
                }
                continue;
            }
            if (c != '"') {
                arg += c;
                ++i;
                continue;
            }
            ++quotes;
            ++i;
            while (i < n && line[i] == '"') {
                if (++quotes == 3) {
                    arg += '"';
                    quotes = 0;
                }
                ++i;
            }
            if (quotes == 2) quotes = 0;
        }
        out.push_back(std::move(arg));
    }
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
