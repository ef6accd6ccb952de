// Command lines by the Windows rules (CommandLineToArgvW and the C runtime):
// one table, read both ways.
#include <gtest/gtest.h>

#include "platform/processes.h"

namespace quelvar::testing {
namespace {

using platform::buildWindowsCommandLine;
using platform::quoteWindowsArgument;
using platform::splitWindowsArguments;

struct CommandLineCase {
    std::string line;               // the arguments after the program
    std::vector<std::string> args;  // what the line splits into
    bool written = false;           // quoting `args` gives exactly `line`
};

const std::vector<CommandLineCase>& commandLineCases() {
    static const std::vector<CommandLineCase> cases = {
        // Plain words and white space.
        {"", {}, true},
        {"   ", {}},
        {"add /f", {"add", "/f"}, true},
        {"  a\t b  ", {"a", "b"}},
        {"HKCU\\Software\\Run", {"HKCU\\Software\\Run"}, true},
        {"\\\\server\\share", {"\\\\server\\share"}, true},
        // Quoted parts.
        {"\"\"", {""}, true},
        {"\"two words\"", {"two words"}, true},
        {"\"tab\there\"", {"tab\there"}, true},
        {"\"a b\" c", {"a b", "c"}},
        {"\"\" x", {"", "x"}, true},
        {R"(--host-resolver-rules="MAP duck.ai 127.0.0.1:8443" --x)",
         {"--host-resolver-rules=MAP duck.ai 127.0.0.1:8443", "--x"}},
        {"\"unterminated arg", {"unterminated arg"}},
        // Backslashes: literal unless they run into a quote; 2n before a
        // quote give n and the quote counts, 2n+1 give n and a literal quote.
        {R"(a\\b)", {R"(a\\b)"}, true},
        {R"(a\"b)", {R"(a"b)"}},
        {R"(a\\"b c")", {R"(a\b c)"}},
        {R"(a\\\"b)", {R"(a\"b)"}},
        {R"("say \"hi\"")", {R"(say "hi")"}, true},
        {R"("C:\Program Files\Q\\")", {R"(C:\Program Files\Q\)"}, true},
        {R"("a\\\\\"b")", {R"(a\\"b)"}, true},
        {R"("C:\Program Files\x\" y)", {R"(C:\Program Files\x" y)"}},
        {R"("\"C:\Program Files\Quelvar\Quelvar.exe\" --startup")",
         {R"("C:\Program Files\Quelvar\Quelvar.exe" --startup)"}, true},
        // Runs of quotes: a doubled quote inside quotes is a quote and ends
        // the quoted part.
        {R"("a""b")", {R"(a"b)"}},
        {R"("a""b" c)", {R"(a"b c)"}},
        {R"("a"""b c)", {R"(a"b c)"}},
        {R"("a"""" b c)", {R"(a")", "b", "c"}},
        {R"("""a""")", {R"("a")"}},
        {R"(a""b c)", {"ab", "c"}},
        {R"("\"" \ "a \\")", {"\"", "\\", "a \\"}, true},
        {"\"w\xC3\xB6rd \xE2\x82\xAC\"", {"w\xC3\xB6rd \xE2\x82\xAC"}, true},
    };
    return cases;
}

std::string joinQuoted(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) line += (line.empty() ? "" : " ") + quoteWindowsArgument(arg);
    return line;
}

TEST(WindowsCommandLine, TableSplitsAndQuotes) {
    for (const CommandLineCase& c : commandLineCases()) {
        EXPECT_EQ(splitWindowsArguments(c.line), c.args) << c.line;
        // Whatever the line, quoting its arguments gives a line that splits
        // back into them.
        EXPECT_EQ(splitWindowsArguments(joinQuoted(c.args)), c.args) << c.line;
        if (c.written) {
            EXPECT_EQ(joinQuoted(c.args), c.line);
        }
    }
}

TEST(WindowsCommandLine, TheProgramIsAlwaysQuotedAndMustBeQuotable) {
    EXPECT_EQ(buildWindowsCommandLine("C:\\Program Files\\x.exe", {}), "\"C:\\Program Files\\x.exe\"");
    EXPECT_EQ(buildWindowsCommandLine("C:\\Windows\\system32\\reg.exe", {"add", "", "a b"}),
              "\"C:\\Windows\\system32\\reg.exe\" add \"\" \"a b\"");
    EXPECT_THROW(buildWindowsCommandLine("", {}), platform::ProcessError);
    EXPECT_THROW(buildWindowsCommandLine("C:\\a\"b.exe", {}), platform::ProcessError);
    EXPECT_THROW(buildWindowsCommandLine("reg", {std::string("a\0b", 3)}), platform::ProcessError);
}

}  // namespace
}  // namespace quelvar::testing
