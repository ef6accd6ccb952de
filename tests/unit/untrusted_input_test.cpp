// Input from a browser or a page: JSON with lone surrogates or deep nesting,
// and the DevTools pipe's message framing.
#include <gtest/gtest.h>

#include "browser/pipe_channel.h"
#include "core/untrusted_json.h"

namespace quelvar {
namespace {

TEST(UntrustedJson, LoneSurrogateEscapesBecomeReplacementCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(["\ud800"])", R"(["\ufffd"])"},
        {R"(["\uDC00x"])", R"(["\ufffdx"])"},
        {R"(["\ud83d\ude00"])", R"(["\ud83d\ude00"])"},      // a pair stays
        {R"(["\ud83d\ud83d\ude00"])", R"(["\ufffd\ud83d\ude00"])"},
        {R"(["\ude00\ud83d"])", R"(["\ufffd\ufffd"])"},
        {R"(["\\ud800"])", R"(["\\ud800"])"},                // an escaped backslash, then text
        {R"(["\"\ud800"])", R"(["\"\ufffd"])"},              // an escaped quote stays inside the string
        {R"({"\ud800":1})", R"({"\ufffd":1})"},
        {R"(["\ud800)", R"(["\ufffd)"},                      // cut short: still no lone surrogate
        {R"(["\u00e9"])", R"(["\u00e9"])"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(replaceLoneSurrogateEscapes(in), out) << in;
    EXPECT_EQ(parseUntrustedJson(R"({"t":"a\ud800"})")["t"], "a\xEF\xBF\xBD");
}

TEST(UntrustedJson, DeepNestingIsRefusedWithoutRecursion) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_TRUE(parseUntrustedJson(deep).is_discarded());
    const std::string deepObject = [] {
        std::string s;
        for (int i = 0; i < 20000; ++i) s += "{\"a\":";
        s += "1";
        s += std::string(20000, '}');
        return s;
    }();
    EXPECT_TRUE(parseUntrustedJson(deepObject).is_discarded());
    const std::string fine = std::string(50, '[') + std::string(50, ']');
    EXPECT_FALSE(parseUntrustedJson(fine).is_discarded());
    EXPECT_TRUE(parseUntrustedJson("not json").is_discarded());
}

TEST(PipeFraming, MessagesEndAtNulAndOversizedOnesAreDroppedAlone) {
    PipeMessageSplitter splitter(8);
    auto out = splitter.feed(std::string("{\"a\":1}\0{\"b\"", 12));
    EXPECT_EQ(out.messages, std::vector<std::string>{"{\"a\":1}"});
    out = splitter.feed(std::string(":2}\0", 4));
    EXPECT_EQ(out.messages, std::vector<std::string>{"{\"b\":2}"});
    // Over the limit, in pieces: dropped up to its end, the next one kept.
    out = splitter.feed("0123456");
    EXPECT_TRUE(out.messages.empty());
    out = splitter.feed("789abcdef");
    EXPECT_TRUE(out.messages.empty());
    out = splitter.feed(std::string("xyz\0ok\0", 7));
    EXPECT_EQ(out.dropped, 1u);
    EXPECT_EQ(out.messages, std::vector<std::string>{"ok"});
    out = splitter.feed(std::string("\0", 1));
    EXPECT_EQ(out.messages, std::vector<std::string>{""});
}

}  // namespace
}  // namespace quelvar
