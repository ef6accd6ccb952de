// The keys each program takes for a paste, and typing as Unicode key events.
#include <gtest/gtest.h>

#include "services/paste_methods.h"
#include "support/desktop_fixture.h"

namespace quelvar::testing {
namespace {

namespace pf = platform;
using pf::standin::KeyEvent;
using pf::standin::WindowOwner;
constexpr pf::WindowHandle kWindow = 0x7000;

pf::ForegroundWindow windowOf(const char* className, const char* executable) {
    pf::ForegroundWindow w;
    w.window = w.rootOwner = kWindow;
    w.processId = 77;
    w.className = className;
    w.executable = executable;
    return w;
}

TEST(PasteMethods, TableAndTheUsersList) {
    struct Case {
        const char* className;
        const char* executable;
        std::map<std::string, std::string> user;
        PasteMethod method;
    };
    const Case cases[] = {
        {"Notepad", "notepad.exe", {}, PasteMethod::ctrlV},
        {"CASCADIA_HOSTING_WINDOW_CLASS", "windowsterminal.exe", {}, PasteMethod::ctrlShiftV},
        {"ConsoleWindowClass", "", {}, PasteMethod::shiftInsert},
        {"mintty", "mintty.exe", {}, PasteMethod::shiftInsert},
        {"PuTTY", "putty.exe", {}, PasteMethod::shiftInsert},
        {"TscShellContainerClass", "mstsc.exe", {}, PasteMethod::typing},
        {"Whatever", "MSRDC.EXE", {}, PasteMethod::typing},  // executables compared without case
        // The user's list comes first, by executable.
        {"PuTTY", "putty.exe", {{"putty.exe", "ctrlV"}}, PasteMethod::ctrlV},
        {"Notepad", "notepad.exe", {{"Notepad.exe", "typing"}}, PasteMethod::typing},
        {"Notepad", "notepad.exe", {{"notepad.exe", "nonsense"}}, PasteMethod::ctrlV},
        {"Notepad", "", {{"", "typing"}}, PasteMethod::ctrlV},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pasteMethodFor(windowOf(c.className, c.executable), c.user), c.method) << c.className;
    for (PasteMethod m : {PasteMethod::ctrlV, PasteMethod::ctrlShiftV, PasteMethod::shiftInsert, PasteMethod::typing})
        EXPECT_EQ(pasteMethodFromId(pasteMethodId(m)), m);
    EXPECT_EQ(pasteMethodFromId("CtrlV"), std::nullopt);
}

// A program's name as typed in the settings: a bare file name ending in
// ".exe", kept lower-cased; paths, other files, control characters and
// overlong names are refused with their reason.
TEST(PasteMethods, TypedProgramNames) {
    using P = ProgramNameProblem;
    struct Case {
        std::string typed;
        P problem;
        std::string name;  // when good
    };
    const std::string longStem(kProgramNameMaxChars - 4, 'a');
    std::string longKanji;
    for (size_t i = 0; i + 4 < kProgramNameMaxChars; ++i) longKanji += "東";
    const Case cases[] = {
        {"notepad.exe", P::none, "notepad.exe"},
        {"  MyTerm.EXE\t", P::none, "myterm.exe"},
        {"wezterm-gui.exe", P::none, "wezterm-gui.exe"},
        {"My Program (x86).exe", P::none, "my program (x86).exe"},
        {"メモ帳.exe", P::none, "メモ帳.exe"},
        {"Éditeur.Exe", P::none, "Éditeur.exe"},  // only ASCII letters are lowered, as the table compares
        {longStem + ".exe", P::none, longStem + ".exe"},                      // exactly the limit
        {"a" + longStem + ".exe", P::tooLong, ""},
        {longKanji + ".exe", P::none, longKanji + ".exe"},  // counted in characters, not bytes
        {"", P::empty, ""},
        {"   ", P::empty, ""},
        {"notepad", P::notAnExe, ""},
        {"notepad.exe.txt", P::notAnExe, ""},
        {"report.docx", P::notAnExe, ""},
        {".exe", P::notAnExe, ""},
        {"C:\\Windows\\notepad.exe", P::hasFolder, ""},
        {"tools/putty.exe", P::hasFolder, ""},
        {"\\\\server\\share\\app.exe", P::hasFolder, ""},
        {"c:notepad.exe", P::hasFolder, ""},
        {"note:stream.exe", P::hasFolder, ""},
        {"C:\\" + std::string(100, 'a') + ".exe", P::hasFolder, ""},  // the folder is told, not the length
        {"note\tpad.exe", P::badCharacter, ""},
        {std::string("note\0pad.exe", 12), P::badCharacter, ""},
        {"note\x7fpad.exe", P::badCharacter, ""},
        {"note\xc2\x85pad.exe", P::badCharacter, ""},  // a C1 control (U+0085)
        {"what?.exe", P::badCharacter, ""},
        {"a|b.exe", P::badCharacter, ""},
        {"\"quoted\".exe", P::badCharacter, ""},
        {"bad\xff.exe", P::badCharacter, ""},  // not UTF-8
    };
    for (const auto& c : cases) {
        const TypedProgramName got = checkTypedProgramName(c.typed);
        EXPECT_EQ(got.problem, c.problem) << c.typed;
        EXPECT_EQ(got.name, c.name) << c.typed;
    }
    // A typed name in the user's list reaches the program's window.
    const TypedProgramName typed = checkTypedProgramName(" MyTerm.EXE ");
    EXPECT_EQ(pasteMethodFor(windowOf("Whatever", "MYTERM.exe"), {{typed.name, "typing"}}), PasteMethod::typing);
}

class PasteMethodTest : public DesktopTest {
public:
    PasteOutcome pasteInto(const char* className, const char* executable, const std::string& text) {
        platform::standin::reset();
        desk().foregroundWindow = kWindow;
        desk().windowOwners[kWindow] = WindowOwner{kWindow, 77, className, executable};
        auto task = PasteService::copyAndAutoPaste(text);
        for (int i = 0; i < 400 && !task.isReady(); ++i) loop.advance(10);
        EXPECT_TRUE(task.isReady());
        return task.get();
    }
    // Key downs as "vk", Unicode units as "u+XXXX".
    std::vector<int> downs() {
        std::vector<int> vks;
        for (const auto& e : desk().keyEvents)
            if ((e.flags & pf::kKeyEventKeyUp) == 0) vks.push_back(e.vk);
        return vks;
    }
};

// Each stand-in window receives exactly its method's keys.
TEST_F(PasteMethodTest, EachWindowGetsItsMethodsKeys) {
    struct Case {
        const char* className;
        const char* executable;
        std::vector<KeyEvent> keys;
    };
    const KeyEvent ctrlDown{pf::kVkControl, 0x1D, 0, 0}, ctrlUp{pf::kVkControl, 0x1D, pf::kKeyEventKeyUp, 0};
    const KeyEvent shiftDown{pf::kVkShift, 0x2A, 0, 0}, shiftUp{pf::kVkShift, 0x2A, pf::kKeyEventKeyUp, 0};
    const KeyEvent vDown{pf::kVkV, 0x2F, 0, 0}, vUp{pf::kVkV, 0x2F, pf::kKeyEventKeyUp, 0};
    const KeyEvent insDown{pf::kVkInsert, 0x52, pf::kKeyEventExtendedKey, 0},
        insUp{pf::kVkInsert, 0x52, pf::kKeyEventExtendedKey | pf::kKeyEventKeyUp, 0};
    const Case cases[] = {
        {"Notepad", "notepad.exe", {ctrlDown, vDown, vUp, ctrlUp}},
        {"CASCADIA_HOSTING_WINDOW_CLASS", "windowsterminal.exe", {ctrlDown, shiftDown, vDown, vUp, shiftUp, ctrlUp}},
        {"ConsoleWindowClass", "conhost.exe", {shiftDown, insDown, insUp, shiftUp}},
        {"mintty", "mintty.exe", {shiftDown, insDown, insUp, shiftUp}},
        {"PuTTY", "putty.exe", {shiftDown, insDown, insUp, shiftUp}},
        {"TscShellContainerClass", "mstsc.exe",
         {{0, u'o', pf::kKeyEventUnicode, 0}, {0, u'o', pf::kKeyEventUnicode | pf::kKeyEventKeyUp, 0},
          {0, u'k', pf::kKeyEventUnicode, 0}, {0, u'k', pf::kKeyEventUnicode | pf::kKeyEventKeyUp, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        EXPECT_EQ(pasteInto(c.className, c.executable, "ok"), PasteOutcome::pasted);
        EXPECT_EQ(desk().keyEvents, c.keys);
    }
    // Typing leaves the user's clipboard alone.
    EXPECT_EQ(desk().clipboard, std::nullopt);
}

// A dictation of mixed scripts and emoji arrives whole, in chunks; line
// breaks as Return.
TEST_F(PasteMethodTest, TypingSendsEveryUnitInChunks) {
    std::string text = "Grüße, 東京 — שלום 👋🏽 done\r\nnext line\n";
    for (int i = 0; i < 10; ++i) text += "🙂a";
    EXPECT_EQ(pasteInto("TscShellContainerClass", "mstsc.exe", text), PasteOutcome::pasted);
    std::u16string expected = u"Grüße, 東京 — שלום 👋🏽 done\nnext line\n";
    for (int i = 0; i < 10; ++i) expected += u"🙂a";
    EXPECT_EQ(desk().typed, expected);
    EXPECT_GT(desk().sendInputCalls, 1);  // more than one chunk
}

// The window in front changes while typing: not a key more, and the text
// waits on the clipboard for the user.
TEST_F(PasteMethodTest, TypingStopsWhenTheWindowInFrontChanges) {
    const std::string text(200, 'x');
    platform::standin::reset();
    desk().foregroundWindow = kWindow;
    desk().windowOwners[kWindow] = WindowOwner{kWindow, 77, "TscShellContainerClass", "mstsc.exe"};
    desk().afterSendInput = [this] { desk().foregroundWindow = 0x8000; };
    auto task = PasteService::copyAndAutoPaste(text);
    for (int i = 0; i < 100 && !task.isReady(); ++i) loop.advance(10);
    ASSERT_TRUE(task.isReady());
    EXPECT_EQ(task.get(), PasteOutcome::copiedOnly);
    EXPECT_EQ(desk().sendInputCalls, 1);
    EXPECT_EQ(desk().typed.size(), PasteService::kTypingChunkUnits);
    EXPECT_EQ(desk().clipboard, std::optional<std::string>(text));
}

TEST_F(PasteMethodTest, TheUsersListIsStoredAndReadBack) {
    EXPECT_TRUE(PasteService::pasteMethods().empty());  // none by default
    PasteService::setPasteMethod("putty.exe", PasteMethod::ctrlV);
    PasteService::setPasteMethod("notepad.exe", PasteMethod::typing);
    PasteService::setPasteMethod("notepad.exe", std::nullopt);
    PasteService::_resetForTests();
    EXPECT_EQ(PasteService::pasteMethods(), (std::map<std::string, std::string>{{"putty.exe", "ctrlV"}}));
    EXPECT_NE(settingsText().find(R"("pasteMethods":{"putty.exe":"ctrlV"})"), std::string::npos) << settingsText();
}

}  // namespace
}  // namespace quelvar::testing
