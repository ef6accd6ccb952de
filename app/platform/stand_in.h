#pragma once
// The stand-in desktop: a table of the user32 functions, the clipboard and
// the child processes that tests control and inspect. Natively it is what
// the platform layer always talks to; on Windows it is used only while a
// test switches it on (StandInScope), so unit tests run the same services
// in both builds.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/loop.h"
#include "platform/user32.h"

namespace quelvar::platform::standin {

struct KeyEvent {
    std::uint8_t vk = 0;
    std::uint16_t scan = 0;  // a UTF-16 unit with KEYEVENTF_UNICODE
    std::uint32_t flags = 0;
    std::uintptr_t extra = 0;
    Millis at = 0;  // loop time when sent (0 without a loop)
    bool operator==(const KeyEvent& o) const {
        return vk == o.vk && scan == o.scan && flags == o.flags && extra == o.extra;
    }
};

struct PostedMessage {
    WindowHandle hwnd = 0;
    std::uint32_t msg = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    bool operator==(const PostedMessage& o) const {
        return hwnd == o.hwnd && msg == o.msg && wParam == o.wParam && lParam == o.lParam;
    }
};

// Who owns a window of the stand-in desktop (see platform/foreground_window.h).
struct WindowOwner {
    WindowHandle rootOwner = 0;
    std::uint32_t processId = 0;
    std::string className;
    std::string executable;
};

// The window in front of a clean stand-in desktop: an editor of another program.
constexpr WindowHandle kEditorWindow = 0x1000;
constexpr std::uint32_t kEditorProcess = 4242;

// A top-level window FindWindowW can find.
struct Window {
    std::wstring className;
    std::wstring title;
    WindowHandle hwnd = 0;
};

struct FindWindowCall {
    std::optional<std::wstring> className;
    std::optional<std::wstring> title;
};

struct ProcessCall {
    std::string program;
    std::vector<std::string> arguments;
    Millis timeoutMs = 0;
};

// What a started child process does.
struct ProcessOutcome {
    enum class Kind { exits, failsToStart, neverExits };
    Kind kind = Kind::exits;
    int exitCode = 0;
    Millis runsForMs = 0;  // loop time from the start to the exit
    static ProcessOutcome exits(int code) { return {Kind::exits, code}; }
    static ProcessOutcome exitsAfter(int code, Millis ms) { return {Kind::exits, code, ms}; }
    static ProcessOutcome failsToStart() { return {Kind::failsToStart, 0}; }
    static ProcessOutcome neverExits() { return {Kind::neverExits, 0}; }
};

struct Desktop {
    // --- user32 ---
    bool libraryMissing = false;               // loading "user32.dll" fails
    std::set<std::string> missingProcedures;   // entry points that do not bind
    std::array<std::int16_t, 256> asyncKeyState{};  // bit 0x8000: down
    std::array<std::int16_t, 256> keyState{};       // bit 0x0001: toggled on
    long asyncKeyStateCalls = 0;
    long keyStateCalls = 0;
    // Synthetic keys go through the key state as on Windows: a key-down
    // marks the key down (and flips Caps Lock's toggle when it was up), a
    // key-up marks it up, even while the user still holds it.
    std::vector<KeyEvent> keyEvents;
    // Keys the user holds with their fingers: press() and release() below
    // change them, synthetic input does not.
    std::array<bool, 256> physicallyDown{};
    // SendInput takes nothing (as when another desktop has the input).
    bool sendInputRefused = false;
    long sendInputCalls = 0;
    // The foreground window's process runs at a higher integrity level than
    // ours (an application run as administrator); none: it cannot be read.
    std::optional<bool> foregroundElevated = false;
    // The window in front (0: none, as on the lock screen) and who owns the
    // windows; a window missing here is its own root, of an unknown process.
    WindowHandle foregroundWindow = kEditorWindow;
    std::map<WindowHandle, WindowOwner> windowOwners{
        {kEditorWindow, WindowOwner{kEditorWindow, kEditorProcess, "Notepad", "notepad.exe"}}};
    std::vector<Window> windows;
    std::vector<FindWindowCall> findWindowCalls;
    std::vector<PostedMessage> posted;
    WindowHandle activeWindow = 0;
    // Keys claimed with RegisterHotKey, by virtual key (with the modifiers
    // in bits 8-11, as claimed): a press runs the
    // claim's callback (posted to the loop, as WM_HOTKEY is) instead of
    // reaching the window in front.
    std::map<int, std::function<void()>> claimedHotkeys;
    std::set<int> hotkeysHeldElsewhere;  // claims of these (same keying) fail: another program holds them
    long hotkeyClaims = 0;               // successful claims, released or not
    // The program in front reads the clipboard when it receives a paste
    // shortcut (Ctrl+V, Shift+Insert, Ctrl+Shift+V), as editors do.
    bool foregroundReadsOnPaste = true;
    // What Unicode key events (and Return) typed into the window in front.
    std::u16string typed;
    // Called after each SendInput call (a test may change the desktop then).
    std::function<void()> afterSendInput;
    // Key presses the window in front received.
    std::vector<int> focusedWindowKeyDowns;

    // --- clipboard ---
    std::optional<std::string> clipboard;  // plain text (UTF-8 here)
    // The formats of the last text placed, by name ("CF_UNICODETEXT" and the
    // registered ones with their DWORD values).
    std::map<std::string, std::uint32_t> clipboardFormats;
    Millis clipboardSetAt = -1;
    int clipboardBusyOpens = 0;  // the next N opens fail as if another program held it
    bool clipboardBroken = false;  // opening works but setting the data fails
    int clipboardOpenAttempts = 0;
    // The other formats of the content (a picture, files, HTML) by name.
    std::map<std::string, std::string> clipboardData;
    std::uint32_t clipboardSequence = 1;  // moves with every change of the content
    std::string clipboardUnsaveable;      // non-empty: the content cannot be taken whole, for this reason
    // Our delayed offer: the text named, not yet given to any reader.
    bool clipboardOffered = false;
    bool clipboardDelayed = false;
    std::uint32_t clipboardOwnSequence = 0;  // the sequence number after our own last change
    std::function<void(std::uint32_t)> clipboardReceipt;
    Loop* clipboardReceiptLoop = nullptr;
    std::vector<std::uint32_t> clipboardReaders;  // processes that read the text, in order

    // --- files ---
    int fileReplaceRefusals = 0;  // the next N renames over a file fail as if another program held it open
    bool recordPauses = false;    // pauses of the calling thread are recorded here instead of slept
    std::vector<int> pauses;

    // --- processes ---
    // Decides what each started process does; none: it fails to start.
    std::function<ProcessOutcome(const ProcessCall&)> processHandler;
    std::vector<ProcessCall> processCalls;
    std::optional<std::string> executablePath;  // the running program's path
    // --- the shell (addresses opened with the default program) ---
    std::vector<std::string> openedAddresses;
    std::vector<std::string> openedFolders;  // UTF-8 paths, as openFolder was given them
    bool shellOpens = true;  // false: the shell refuses every address
    // --- registry (read side; writes go through `reg`, a process) ---
    // HKEY_CURRENT_USER string values by "<sub key>\\<value name>".
    std::map<std::string, std::string> userRegistry;
    std::map<std::string, std::uint32_t> userRegistryDwords;  // DWORD values, by the same names
    std::string systemDirectory = "C:\\Windows\\system32";

    // --- helpers for tests ---
    // A physical press: the key is down (and "went down since the last read"
    // for GetAsyncKeyState), and Caps Lock's light flips unless it was down.
    void press(int vk);
    void release(int vk);
    // What synthetic input does to the key state (physicallyDown untouched).
    void syntheticKey(int vk, bool down);
    bool isDown(int vk) const { return (asyncKeyState[vk & 0xff] & kKeyDownBit) != 0; }
    bool capsLockOn() const { return (keyState[kVkCapital] & kToggledBit) != 0; }
    void setCapsLockLight(bool on);
    // Another program copies: the content is replaced, our offer ends.
    void copyByOtherProgram(std::optional<std::string> text, std::map<std::string, std::string> data = {});
    // Another program (`processId`) reads the text, as a paste does; the
    // first read of an offer renders it and posts its read receipt.
    std::optional<std::string> readClipboardAs(std::uint32_t processId);
};

Desktop& desktop();

// Clears every table back to an empty desktop.
void reset();

// Whether the platform layer talks to the stand-in (always natively).
bool active();
void setActive(bool on);

// Turns the stand-in on with a clean desktop for one test.
class StandInScope {
public:
    StandInScope() {
        reset();
        setActive(true);
    }
    ~StandInScope() {
        reset();
        setActive(false);
    }
    StandInScope(const StandInScope&) = delete;
    StandInScope& operator=(const StandInScope&) = delete;
};

// The stand-in's side of the binding layer and of the services below it
// (used by the platform layer; tests use the tables above).
LibraryHandle loadUser32();
void* user32Procedure(const char* name);

// Records an address opened with the shell; the desktop's answer.
bool openAddress(const std::string& address);
bool openFolder(const std::string& folderUtf8);

// True (and one refusal used up) when the next rename over a file must fail.
bool refuseFileReplace();
// True when the pause was recorded instead of slept.
bool recordPause(int ms);

}  // namespace quelvar::platform::standin

// The stand-in's clipboard, processes and hotkeys (used by the platform layer).
#include "platform/clipboard.h"
#include "platform/foreground_window.h"
#include "platform/processes.h"
#include "platform/registered_hotkey.h"

namespace quelvar::platform::standin {
ClipboardAttempt trySetClipboardText(const std::string& utf8, ClipboardPrivacy privacy);
std::optional<std::string> readClipboardText();
std::optional<ForegroundWindow> foregroundWindow();
std::vector<std::string> runningProgramExecutables();
ClipboardSave saveClipboard(std::size_t limit);
ClipboardAttempt tryRestoreClipboard(const ClipboardContent& content);
ClipboardAttempt tryOfferClipboardText(const std::string& utf8, ClipboardPrivacy privacy,
                                       std::function<void(std::uint32_t)> onRead, Loop& loop);
bool clipboardOfferStands();
void renderClipboardOfferInFull();
Task<int> runProcess(const std::string& program, const std::vector<std::string>& arguments, Millis timeoutMs,
                     Loop& loop);
std::string systemProgramPath(const std::string& name);
std::optional<std::string> readUserRegistryString(const std::string& subKey, const std::string& valueName);
std::optional<std::uint32_t> readUserRegistryDword(const std::string& subKey, const std::string& valueName);
std::unique_ptr<RegisteredHotkey> claimHotkey(int vk, std::function<void()> onPress, std::string& why,
                                              unsigned modifiers = 0);
}  // namespace quelvar::platform::standin
