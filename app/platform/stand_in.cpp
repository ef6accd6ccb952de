#include "platform/stand_in.h"

#include <atomic>
#include <initializer_list>
#include <cstring>

namespace quelvar::platform::standin {

namespace {

Desktop g_desktop;
#if defined(_WIN32)
std::atomic<bool> g_active{false};
#else
std::atomic<bool> g_active{true};
#endif

// Only the address matters: loadUser32() returns it as a non-null library handle.
int g_libraryToken = 0;

Millis loopNow() { return Loop::hasCurrent() ? Loop::current().now() : 0; }

// Reading clears the pressed-since bit but not the down bit. A key pressed and released between
// two polls is therefore reported once, with the pressed-since bit alone, and the next poll gives
// 0.
std::int16_t QUELVAR_WINAPI fakeGetAsyncKeyState(std::int32_t vk) {
    ++g_desktop.asyncKeyStateCalls;
    if (vk < 0 || vk >= 256) return 0;
    const std::int16_t state = g_desktop.asyncKeyState[vk];
    g_desktop.asyncKeyState[vk] = static_cast<std::int16_t>(state & ~kPressedSinceBit);  // read once
    return state;
}

// Reads a table separate from the asynchronous one. The code here changes only its Caps Lock
// entry, so other keys give 0 unless a test sets them.
std::int16_t QUELVAR_WINAPI fakeGetKeyState(std::int32_t vk) {
    ++g_desktop.keyStateCalls;
    return (vk >= 0 && vk < 256) ? g_desktop.keyState[vk] : 0;
}

void QUELVAR_WINAPI fakeKeybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uintptr_t extra) {
    g_desktop.keyEvents.push_back(KeyEvent{vk, scan, flags, extra, loopNow()});
    g_desktop.syntheticKey(vk, (flags & kKeyEventKeyUp) == 0);
}

std::uint32_t QUELVAR_WINAPI fakeSendInput(std::uint32_t count, InputRecord* inputs, std::int32_t size) {
    ++g_desktop.sendInputCalls;
    if (g_desktop.sendInputRefused || size != static_cast<std::int32_t>(sizeof(InputRecord))) return 0;
    bool pasteShortcut = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto& ki = inputs[i].u.ki;
        g_desktop.keyEvents.push_back(KeyEvent{static_cast<std::uint8_t>(ki.wVk), ki.wScan, ki.dwFlags,
                                               ki.dwExtraInfo, loopNow()});
        const bool down = (ki.dwFlags & kKeyEventKeyUp) == 0;
        if (ki.dwFlags & kKeyEventUnicode) {
            if (down) g_desktop.typed += static_cast<char16_t>(ki.wScan);
            continue;
        }
        if (down && ki.wVk == kVkReturn) g_desktop.typed += u'\n';
        if (down && ki.wVk == kVkV && g_desktop.isDown(kVkControl)) pasteShortcut = true;
        if (down && ki.wVk == kVkInsert && g_desktop.isDown(kVkShift)) pasteShortcut = true;
        g_desktop.syntheticKey(ki.wVk, down);
    }
    if (pasteShortcut && g_desktop.foregroundReadsOnPaste && g_desktop.foregroundWindow != 0) {
        const auto owner = g_desktop.windowOwners.find(g_desktop.foregroundWindow);
        g_desktop.readClipboardAs(owner == g_desktop.windowOwners.end() ? 0 : owner->second.processId);
    }
    if (g_desktop.afterSendInput) {
        auto after = g_desktop.afterSendInput;
        after();
    }
    return count;
}

// Set 1 scan codes of a US layout, for the keys the services send.
std::uint32_t QUELVAR_WINAPI fakeMapVirtualKeyW(std::uint32_t code, std::uint32_t mapType) {
    if (mapType != kMapVkToScan) return 0;
    switch (code) {
        case kVkControl: case kVkLeftControl: return 0x1D;
        case kVkShift: case kVkLeftShift: return 0x2A;
        case kVkRightShift: return 0x36;
        case kVkLeftAlt: case kVkRightAlt: case 0x12: return 0x38;
        case kVkLeftWin: return 0x5B;
        case kVkRightWin: return 0x5C;
        case kVkCapital: return 0x3A;
        case kVkV: return 0x2F;
        case kVkInsert: return 0x52;
        case kVkReturn: return 0x1C;
        case kVkF8: return 0x42;
        default: return 0;
    }
}

void* QUELVAR_WINAPI fakeGetForegroundWindow() { return reinterpret_cast<void*>(g_desktop.foregroundWindow); }

// Searches the windows in table order and returns the first match; a null class name or title
// matches anything. The call is recorded before the search, so failed lookups can be inspected
// too.
void* QUELVAR_WINAPI fakeFindWindowW(const wchar_t* className, const wchar_t* title) {
    FindWindowCall call;
    if (className) call.className = std::wstring(className);
    if (title) call.title = std::wstring(title);
    g_desktop.findWindowCalls.push_back(call);
    for (const Window& w : g_desktop.windows) {
        if (call.className && *call.className != w.className) continue;
        if (call.title && *call.title != w.title) continue;
        return reinterpret_cast<void*>(w.hwnd);
    }
    return nullptr;
}

// Reports success for any window handle; the message is only recorded, not delivered.
std::int32_t QUELVAR_WINAPI fakePostMessageW(void* hwnd, std::uint32_t msg, std::uintptr_t wParam,
                                            std::intptr_t lParam) {
    g_desktop.posted.push_back(PostedMessage{reinterpret_cast<WindowHandle>(hwnd), msg, wParam, lParam});
    return 1;
}

void* QUELVAR_WINAPI fakeGetActiveWindow() { return reinterpret_cast<void*>(g_desktop.activeWindow); }

}  // namespace

void Desktop::press(int vk) {
    const bool repeat = physicallyDown[vk & 0xff];
    physicallyDown[vk & 0xff] = true;
    syntheticKey(vk, true);
    // RegisterHotKey matches the modifiers held, either side.
    auto held = [this](std::initializer_list<int> keys) {
        for (int key : keys) {
            if (physicallyDown[key & 0xff]) return true;
        }
        return false;
    };
    int modifiers = 0;
    if (held({0x12, kVkLeftAlt, kVkRightAlt})) modifiers |= 0x1;
    if (held({kVkControl, kVkLeftControl, kVkRightControl})) modifiers |= 0x2;
    if (held({kVkShift, kVkLeftShift, kVkRightShift})) modifiers |= 0x4;
    if (held({kVkLeftWin, kVkRightWin})) modifiers |= 0x8;
    const auto claim = claimedHotkeys.find((vk & 0xff) | modifiers << 8);
    if (claim == claimedHotkeys.end()) {
        focusedWindowKeyDowns.push_back(vk & 0xff);
    } else if (!repeat && Loop::hasCurrent()) {
        Loop::current().post(claim->second);
    }
}

void Desktop::release(int vk) {
    physicallyDown[vk & 0xff] = false;
    syntheticKey(vk, false);
}

void Desktop::syntheticKey(int vk, bool down) {
    if (!down) {
        // A key-up leaves the pressed-since bit set, so a short tap is still seen by the next
        // asynchronous read.
        asyncKeyState[vk & 0xff] = static_cast<std::int16_t>(asyncKeyState[vk & 0xff] & ~kKeyDownBit);
        return;
    }
    // With "press Shift to turn off Caps Lock" a Caps Lock press only turns
    // the light on, and a Shift press turns it off.
    const auto attributes = readUserRegistryDword(kKeyboardLayoutKey, kKeyboardLayoutAttributes);
    // A missing registry value means ordinary toggling.
    const bool shiftLock = attributes && (*attributes & kShiftLockAttribute) != 0;
    const int key = vk & 0xff;
    // This has to run before the down bit is set below, as only a change from up to down counts.
    // With ordinary toggling and the light off, the sequence down, down, up, down turns it on,
    // keeps it on twice, then turns it off.
    if (!isDown(vk) && key == kVkCapital) {
        if (shiftLock) keyState[kVkCapital] |= kToggledBit;
        else keyState[kVkCapital] ^= kToggledBit;
    }
    if (shiftLock && (key == kVkShift || key == kVkLeftShift || key == kVkRightShift))
        keyState[kVkCapital] = static_cast<std::int16_t>(keyState[kVkCapital] & ~kToggledBit);
    asyncKeyState[key] = static_cast<std::int16_t>(asyncKeyState[key] | kKeyDownBit | kPressedSinceBit);
}

void Desktop::setCapsLockLight(bool on) {
    if (on) keyState[kVkCapital] = static_cast<std::int16_t>(keyState[kVkCapital] | kToggledBit);
    else keyState[kVkCapital] = static_cast<std::int16_t>(keyState[kVkCapital] & ~kToggledBit);
}

Desktop& desktop() { return g_desktop; }

void reset() {
    // Assigns into the same object, so references obtained from desktop() stay valid while their
    // contents start afresh.
    g_desktop = Desktop();
    user32::forgetBindings();  // entry points bound before are looked up in the clean desktop again
}

bool openAddress(const std::string& address) {
    g_desktop.openedAddresses.push_back(address);
    return g_desktop.shellOpens;
}

bool openFolder(const std::string& folderUtf8) {
    g_desktop.openedFolders.push_back(folderUtf8);
    return g_desktop.shellOpens;
}

bool active() { return g_active.load(); }

void setActive(bool on) {
#if defined(_WIN32)
    // The flag changes before the bindings are dropped, so a lookup made after that already sees
    // the new backend.
    g_active.store(on);
    user32::forgetBindings();  // the next calls bind from the backend now in use
#else
    (void)on;  // natively there is nothing else to talk to
#endif
}

LibraryHandle loadUser32() {
    if (g_desktop.libraryMissing) throw BindingError("LoadLibraryW(user32.dll) failed");
    return &g_libraryToken;
}

// Looks a fake up by its exact name. The names a test declared missing are checked first, so that
// even a function in the table can fail to bind, with the same error as an unknown name. The casts
// to void* hide signatures from the compiler, so each fake must match the parameters and calling
// convention its caller uses.
void* user32Procedure(const char* name) {
    if (g_desktop.missingProcedures.count(name)) throw BindingError(std::string("GetProcAddress failed: ") + name);
    struct Entry {
        const char* name;
        void* fn;
    };
    static const Entry table[] = {
        {"GetAsyncKeyState", reinterpret_cast<void*>(&fakeGetAsyncKeyState)},
        {"GetKeyState", reinterpret_cast<void*>(&fakeGetKeyState)},
        {"keybd_event", reinterpret_cast<void*>(&fakeKeybdEvent)},
        {"FindWindowW", reinterpret_cast<void*>(&fakeFindWindowW)},
        {"PostMessageW", reinterpret_cast<void*>(&fakePostMessageW)},
        {"GetActiveWindow", reinterpret_cast<void*>(&fakeGetActiveWindow)},
        {"SendInput", reinterpret_cast<void*>(&fakeSendInput)},
        {"MapVirtualKeyW", reinterpret_cast<void*>(&fakeMapVirtualKeyW)},
        {"GetForegroundWindow", reinterpret_cast<void*>(&fakeGetForegroundWindow)},
    };
    for (const Entry& e : table) {
        if (std::strcmp(e.name, name) == 0) return e.fn;
    }
    throw BindingError(std::string("GetProcAddress failed: ") + name);
}

bool refuseFileReplace() {
    // A count of 2 makes the next two calls return true and the third false; the count doesn't
    // drop below zero.
    if (g_desktop.fileReplaceRefusals <= 0) return false;
    --g_desktop.fileReplaceRefusals;
    return true;
}

bool recordPause(int ms) {
    if (!g_desktop.recordPauses) return false;
    g_desktop.pauses.push_back(ms);
    return true;
}

ClipboardAttempt trySetClipboardText(const std::string& utf8, ClipboardPrivacy privacy) {
    ++g_desktop.clipboardOpenAttempts;
    if (g_desktop.clipboardBusyOpens > 0) {
        --g_desktop.clipboardBusyOpens;
        return ClipboardAttempt::busy;
    }
    if (g_desktop.clipboardBroken || !clipboardCanHold(utf8)) return ClipboardAttempt::failed;
    g_desktop.copyByOtherProgram(utf8);
    g_desktop.clipboardSetAt = loopNow();
    if (privacy == ClipboardPrivacy::keepOutOfHistory) {
        g_desktop.clipboardFormats[kClipboardHistoryFormat] = 0;
        g_desktop.clipboardFormats[kCloudClipboardFormat] = 0;
    }
    return ClipboardAttempt::done;
}

void Desktop::copyByOtherProgram(std::optional<std::string> text, std::map<std::string, std::string> data) {
    clipboard = std::move(text);
    clipboardFormats.clear();
    if (clipboard) clipboardFormats["CF_UNICODETEXT"] = 0;
    clipboardData = std::move(data);
    ++clipboardSequence;
    clipboardOffered = clipboardDelayed = false;
    clipboardReceipt = nullptr;
}

std::optional<std::string> Desktop::readClipboardAs(std::uint32_t processId) {
    if (!clipboard) return std::nullopt;
    clipboardReaders.push_back(processId);
    if (clipboardOffered && clipboardDelayed) {
        clipboardDelayed = false;
        if (clipboardReceipt && clipboardReceiptLoop) {
            auto receipt = clipboardReceipt;
            clipboardReceiptLoop->post([receipt, processId] { receipt(processId); });
        }
    }
    return clipboard;
}

ClipboardSave saveClipboard(std::size_t limit) {
    ++g_desktop.clipboardOpenAttempts;
    if (g_desktop.clipboardBusyOpens > 0) {
        --g_desktop.clipboardBusyOpens;
        return ClipboardSave{std::nullopt, true, {}};
    }
    if (!g_desktop.clipboardUnsaveable.empty()) return ClipboardSave{std::nullopt, false, g_desktop.clipboardUnsaveable};
    ClipboardContent content;
    std::size_t total = 0;
    if (g_desktop.clipboard) content.push_back({13, "CF_UNICODETEXT", *g_desktop.clipboard});
    for (const auto& [name, value] : g_desktop.clipboardFormats) {
        if (name == "CF_UNICODETEXT") continue;
        std::string bytes(4, '\0');
        std::memcpy(bytes.data(), &value, 4);
        content.push_back({0, name, bytes});
    }
    for (const auto& [name, bytes] : g_desktop.clipboardData) content.push_back({0, name, bytes});
    for (const auto& format : content) total += format.bytes.size();
    if (total > limit)
        return ClipboardSave{std::nullopt, false, "it holds more than " + std::to_string(limit >> 20) + " MiB"};
    return ClipboardSave{std::move(content), false, {}};
}

ClipboardAttempt tryRestoreClipboard(const ClipboardContent& content) {
    ++g_desktop.clipboardOpenAttempts;
    if (g_desktop.clipboardBusyOpens > 0) {
        --g_desktop.clipboardBusyOpens;
        return ClipboardAttempt::busy;
    }
    if (g_desktop.clipboardBroken) return ClipboardAttempt::failed;
    std::optional<std::string> text;
    std::map<std::string, std::string> data;
    std::map<std::string, std::uint32_t> marks;
    for (const auto& format : content) {
        if (format.name == "CF_UNICODETEXT") {
            text = format.bytes;
        } else if ((format.name == kClipboardHistoryFormat || format.name == kCloudClipboardFormat) &&
                   format.bytes.size() == 4) {
            std::uint32_t value = 0;
            std::memcpy(&value, format.bytes.data(), 4);
            marks[format.name] = value;
        } else {
            data[format.name] = format.bytes;
        }
    }
    g_desktop.copyByOtherProgram(text, data);
    for (const auto& [name, value] : marks) g_desktop.clipboardFormats[name] = value;
    return ClipboardAttempt::done;
}

ClipboardAttempt tryOfferClipboardText(const std::string& utf8, ClipboardPrivacy privacy,
                                       std::function<void(std::uint32_t)> onRead, Loop& loop) {
    const ClipboardAttempt attempt = standin::trySetClipboardText(utf8, privacy);
    if (attempt != ClipboardAttempt::done) return attempt;
    g_desktop.clipboardOffered = g_desktop.clipboardDelayed = true;
    g_desktop.clipboardReceipt = std::move(onRead);
    g_desktop.clipboardReceiptLoop = &loop;
    g_desktop.clipboardOwnSequence = g_desktop.clipboardSequence;
    return ClipboardAttempt::done;
}

bool clipboardOfferStands() {
    return g_desktop.clipboardOffered && g_desktop.clipboardSequence == g_desktop.clipboardOwnSequence;
}

void renderClipboardOfferInFull() {
    if (!clipboardOfferStands()) return;
    g_desktop.clipboardDelayed = false;
    g_desktop.clipboardReceipt = nullptr;
}

std::optional<std::string> readClipboardText() { return g_desktop.clipboard; }

std::vector<std::string> runningProgramExecutables() {
    std::set<std::string> names;
    for (const auto& [window, owner] : g_desktop.windowOwners)
        if (!owner.executable.empty()) names.insert(owner.executable);
    return {names.begin(), names.end()};
}

std::optional<ForegroundWindow> foregroundWindow() {
    if (g_desktop.foregroundWindow == 0) return std::nullopt;
    ForegroundWindow found;
    found.window = found.rootOwner = g_desktop.foregroundWindow;
    const auto owner = g_desktop.windowOwners.find(g_desktop.foregroundWindow);
    if (owner != g_desktop.windowOwners.end()) {
        found.rootOwner = owner->second.rootOwner;
        found.processId = owner->second.processId;
        found.className = owner->second.className;
        found.executable = owner->second.executable;
    }
    return found;
}

std::string systemProgramPath(const std::string& name) { return g_desktop.systemDirectory + "\\" + name + ".exe"; }

std::optional<std::string> readUserRegistryString(const std::string& subKey, const std::string& valueName) {
    // The lookup key is the sub key and value name joined by one backslash. Unlike the Windows
    // registry the map is case-sensitive, so tests must spell names as the reading code does.
    const auto found = g_desktop.userRegistry.find(subKey + "\\" + valueName);
    if (found == g_desktop.userRegistry.end()) return std::nullopt;
    return found->second;
}

std::optional<std::uint32_t> readUserRegistryDword(const std::string& subKey, const std::string& valueName) {
    // DWORDs have a table of their own, so a value stored as a string is none here, like a type
    // mismatch on Windows.
    const auto found = g_desktop.userRegistryDwords.find(subKey + "\\" + valueName);
    if (found == g_desktop.userRegistryDwords.end()) return std::nullopt;
    return found->second;
}

// Records the call, asks the test's handler for an outcome, and settles the task accordingly. No
// process runs: durations and timeouts are timers on the loop, and a failed start rejects the task
// before it is returned.
Task<int> runProcess(const std::string& program, const std::vector<std::string>& arguments, Millis timeoutMs,
                     Loop& loop) {
    ProcessCall call{program, arguments, timeoutMs};
    g_desktop.processCalls.push_back(call);
    ProcessOutcome outcome =
        g_desktop.processHandler ? g_desktop.processHandler(call) : ProcessOutcome::failsToStart();
    Completion<int> done;
    switch (outcome.kind) {
        case ProcessOutcome::Kind::exits: {
            int code = outcome.exitCode;
            // Even a run time of 0 goes through the loop, so the exit code arrives in a later turn
            // and not during this call.
            if (outcome.runsForMs > 0) loop.startTimer(outcome.runsForMs, [done, code]() mutable { done.resolve(code); });
            else loop.post([done, code]() mutable { done.resolve(code); });
            break;
        }
        case ProcessOutcome::Kind::failsToStart:
            done.reject(std::make_exception_ptr(ProcessError("could not start " + program)));
            break;
        case ProcessOutcome::Kind::neverExits:
            loop.startTimer(timeoutMs, [done, program, timeoutMs]() mutable {
                done.reject(std::make_exception_ptr(
                    ProcessError(program + " did not exit within " + std::to_string(timeoutMs) + " ms")));
            });
            break;
    }
    return done.task();
}


namespace {
// Ownership of a claimed key: destroying the object frees the key for another claim.
class StandInHotkey final : public RegisteredHotkey {
public:
    explicit StandInHotkey(int vk) : _vk(vk) {}
    // Does nothing if reset() has already removed the claim.
    ~StandInHotkey() override { g_desktop.claimedHotkeys.erase(_vk); }

private:
    int _vk;
};
}  // namespace

std::unique_ptr<RegisteredHotkey> claimHotkey(int vk, std::function<void()> onPress, std::string& why,
                                              unsigned modifiers) {
    const int key = (vk & 0xff) | static_cast<int>(modifiers & 0xF) << 8;
    if (g_desktop.hotkeysHeldElsewhere.count(key) || g_desktop.claimedHotkeys.count(key)) {
        why = "another program holds it";
        return nullptr;
    }
    g_desktop.claimedHotkeys[key] = std::move(onPress);
    ++g_desktop.hotkeyClaims;
    return std::make_unique<StandInHotkey>(key);
}

}  // namespace quelvar::platform::standin
