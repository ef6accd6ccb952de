// The real clipboard: text goes on it whole, by its length, and a text that
// Unicode clipboard text cannot hold whole is refused, not cut.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/clipboard.h"

namespace pf = quelvar::platform;

namespace {

// The characters of the clipboard's CF_UNICODETEXT block, up to its NUL.
size_t clipboardUnits() {
    if (!OpenClipboard(nullptr)) return 0;
    size_t n = 0;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const wchar_t* text = static_cast<const wchar_t*>(GlobalLock(data))) {
            while (text[n] != L'\0') ++n;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return n;
}

}  // namespace

TEST(Clipboard, TextGoesOnWholeAndComesBackTheSame) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "Gr\xC3\xBC\xC3\x9F" "e \xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80\t\r\n";
    ASSERT_EQ(pf::trySetClipboardText(text), pf::ClipboardAttempt::done);
    EXPECT_EQ(pf::readClipboardText(), std::optional<std::string>(text));
    // 6 + 3 + 2 + 3 units a piece: the emoji is a surrogate pair.
    EXPECT_EQ(clipboardUnits(), 20000u * 14u);
}

TEST(Clipboard, ATextWithANulIsRefusedAndTheOldTextStays) {
    using namespace std::string_literals;
    ASSERT_EQ(pf::trySetClipboardText("before"), pf::ClipboardAttempt::done);
    EXPECT_EQ(pf::trySetClipboardText("ten bytes\0and twenty-five more"s), pf::ClipboardAttempt::failed);
    EXPECT_EQ(pf::readClipboardText(), std::optional<std::string>("before"));
}
