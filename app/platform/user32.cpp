/*
 * Calls user32 functions through pointers that are looked up by name on first use and then kept in
 * one process-wide table. Each wrapper asks for its entry's pointer, casts window handles between
 * integers and pointers where needed, and makes the call. The library handle is shared by the
 * entries, so it is loaded by whichever call comes first. Key events are built separately from
 * being sent: the builders fill in plain records, which are converted to the system's layout just
 * before sending.
 */
#include "platform/user32.h"

#include <atomic>
#include <vector>

namespace quelvar::platform::user32 {

namespace {

// The values index both kNames and the table's slots, so a new entry goes before kEntries and its
// name at the same position in kNames.
enum Entry : int {
    kGetAsyncKeyState,
    kGetKeyState,
    kFindWindowW,
    kPostMessageW,
    kGetActiveWindow,
    kSendInput,
    kMapVirtualKeyW,
    kGetForegroundWindow,
    kEntries
};

constexpr const char* kNames[kEntries] = {"GetAsyncKeyState", "GetKeyState",    "FindWindowW",
                                          "PostMessageW",     "GetActiveWindow", "SendInput",
                                          "MapVirtualKeyW",   "GetForegroundWindow"};

// The table. Binding is idempotent, so two threads that bind the same entry
// at once store the same pointer; the slots are atomic only so that such a
// race is well defined.
struct Table {
    std::atomic<LibraryHandle> library{nullptr};
    std::atomic<void*> slots[kEntries] = {};
};

Table g_table;

// Fn must be the signature of that very entry, since the cast from void* checks nothing. If a
// lookup throws, its slot stays null and the next call tries again; a library already loaded is
// kept for it.
template <typename Fn>
Fn bound(Entry entry) {
    void* fn = g_table.slots[entry].load(std::memory_order_acquire);
    if (!fn) {
        LibraryHandle library = g_table.library.load(std::memory_order_acquire);
        if (!library) {
            library = loadUser32();
            g_table.library.store(library, std::memory_order_release);
        }
        fn = user32Procedure(library, kNames[entry]);
        g_table.slots[entry].store(fn, std::memory_order_release);
    }
    return reinterpret_cast<Fn>(fn);
}

}  // namespace

std::int16_t getAsyncKeyState(int vk) { return bound<GetAsyncKeyStateFn>(kGetAsyncKeyState)(vk); }

std::int16_t getKeyState(int vk) { return bound<GetKeyStateFn>(kGetKeyState)(vk); }

WindowHandle findWindow(const wchar_t* className, const wchar_t* title) {
    return reinterpret_cast<WindowHandle>(bound<FindWindowWFn>(kFindWindowW)(className, title));
}

bool postMessage(WindowHandle hwnd, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    return bound<PostMessageWFn>(kPostMessageW)(reinterpret_cast<void*>(hwnd), msg, wParam, lParam) != 0;
}

WindowHandle getActiveWindow() {
    return reinterpret_cast<WindowHandle>(bound<GetActiveWindowFn>(kGetActiveWindow)());
}

std::uint32_t sendInput(const KeyInput* keys, std::uint32_t count) {
    // Returns before binding, so an empty send cannot throw BindingError.
    if (count == 0) return 0;
    auto send = bound<SendInputFn>(kSendInput);
    std::vector<InputRecord> records(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        records[i].type = kInputKeyboard;
        records[i].u.ki = {keys[i].vk, keys[i].scan, keys[i].flags, 0, 0};
    }
    return send(count, records.data(), static_cast<std::int32_t>(sizeof(InputRecord)));
}

std::uint16_t scanCodeOf(int vk) {
    return static_cast<std::uint16_t>(
        bound<MapVirtualKeyWFn>(kMapVirtualKeyW)(static_cast<std::uint32_t>(vk), kMapVkToScan) & 0xffff);
}

KeyInput keyInput(int vk, bool down) {
    // Of the keys the services send, these sit in the extended block: their
    // scan codes carry the E0 prefix, which only the flag can say.
    const bool extended =
        vk == kVkRightAlt || vk == kVkRightControl || vk == kVkLeftWin || vk == kVkRightWin || vk == kVkInsert;
    // Releasing right Control gives 0x0002 | 0x0001 = 0x0003; pressing it gives 0x0001.
    std::uint32_t flags = down ? 0 : kKeyEventKeyUp;
    if (extended) flags |= kKeyEventExtendedKey;
    return {static_cast<std::uint16_t>(vk), scanCodeOf(vk), flags};
}

// Needs no binding. A character outside the BMP takes two units, so a press and release for each
// surrogate.
KeyInput unicodeInput(char16_t unit, bool down) {
    return {0, static_cast<std::uint16_t>(unit), kKeyEventUnicode | (down ? 0u : kKeyEventKeyUp)};
}

WindowHandle getForegroundWindow() {
    return reinterpret_cast<WindowHandle>(bound<GetForegroundWindowFn>(kGetForegroundWindow)());
}

// The library handle must go too, or the emptied slots would be filled again from the old library.
// Nothing is unloaded here.
void forgetBindings() {
    for (auto& slot : g_table.slots) slot.store(nullptr, std::memory_order_release);
    g_table.library.store(nullptr, std::memory_order_release);
}

}  // namespace quelvar::platform::user32
