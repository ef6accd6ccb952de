#pragma once
// The user32 functions the module calls, in one table bound lazily: each
// entry point is looked up by name at its first call and kept for the rest
// of the process, "user32.dll" being loaded at the first of them. On
// Windows they come from "user32.dll" (LoadLibraryW + GetProcAddress);
// natively, and in Windows tests that switch it on, from the stand-in table
// of platform/stand_in.h.
//
// A library or an entry point that cannot be bound fails only the calls that
// need it (BindingError) and is looked up again at the next such call.
#include <cstdint>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#define QUELVAR_WINAPI __stdcall
#else
#define QUELVAR_WINAPI
#endif

namespace quelvar::platform {

// A window handle as a pointer-sized integer (0: no window).
using WindowHandle = std::uintptr_t;
using LibraryHandle = void*;

// Virtual keys and key-event flags the services use.
constexpr int kVkControl = 0x11;
constexpr int kVkCapital = 0x14;
constexpr int kVkShift = 0x10;
constexpr int kVkLeftShift = 0xA0;
constexpr int kVkRightShift = 0xA1;
constexpr std::uint8_t kScanLeftShift = 0x2A;
// The keyboard setting "press Shift to turn off Caps Lock": a DWORD under
// HKEY_CURRENT_USER\Keyboard Layout whose bit KLF_SHIFTLOCK is set.
constexpr const char* kKeyboardLayoutKey = "Keyboard Layout";
constexpr const char* kKeyboardLayoutAttributes = "Attributes";
constexpr std::uint32_t kShiftLockAttribute = 0x00010000;
constexpr int kVkF8 = 0x77;
constexpr int kVkV = 0x56;
constexpr int kVkInsert = 0x2D;
constexpr int kVkEscape = 0x1B;
constexpr int kVkReturn = 0x0D;
constexpr std::uint32_t kKeyEventUnicode = 0x0004;  // KEYEVENTF_UNICODE: the scan field holds a UTF-16 unit
constexpr int kVkLeftControl = 0xA2;
constexpr int kVkRightControl = 0xA3;
constexpr int kVkLeftAlt = 0xA4;
constexpr int kVkRightAlt = 0xA5;
constexpr int kVkLeftWin = 0x5B;
constexpr int kVkRightWin = 0x5C;
constexpr int kVkUnassigned = 0xE8;  // no key of any layout sends it
constexpr std::uint32_t kKeyEventExtendedKey = 0x0001;
constexpr std::uint32_t kKeyEventKeyUp = 0x0002;
// MapVirtualKeyW: virtual key to scan code.
constexpr std::uint32_t kMapVkToScan = 0;
constexpr std::int16_t kKeyDownBit = static_cast<std::int16_t>(0x8000);
constexpr std::int16_t kToggledBit = 0x0001;        // GetKeyState: toggled on
constexpr std::int16_t kPressedSinceBit = 0x0001;   // GetAsyncKeyState: went down since the last read

// One keyboard event for SendInput: the virtual key and its scan code.
struct KeyInput {
    std::uint16_t vk = 0;
    std::uint16_t scan = 0;
    std::uint32_t flags = 0;  // kKeyEventKeyUp, kKeyEventExtendedKey
    bool operator==(const KeyInput&) const = default;
};

constexpr std::uint32_t kInputKeyboard = 1;  // INPUT_KEYBOARD

// SendInput's INPUT record, laid out as user32 declares it (checked against
// the system header in the Windows build). Only keyboard records are sent.
struct InputRecord {
    std::uint32_t type = kInputKeyboard;
    union {
        struct {
            std::uint16_t wVk;
            std::uint16_t wScan;
            std::uint32_t dwFlags;
            std::uint32_t time;
            std::uintptr_t dwExtraInfo;
        } ki;
        struct {
            std::int32_t dx;
            std::int32_t dy;
            std::uint32_t mouseData;
            std::uint32_t dwFlags;
            std::uint32_t time;
            std::uintptr_t dwExtraInfo;
        } mi;
    } u{};
};

// A library or an entry point that could not be bound.
class BindingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace user32 {

// The signatures, as user32 declares them.
// SHORT GetAsyncKeyState(int vKey)
using GetAsyncKeyStateFn = std::int16_t(QUELVAR_WINAPI*)(std::int32_t vk);
// SHORT GetKeyState(int nVirtKey)
using GetKeyStateFn = std::int16_t(QUELVAR_WINAPI*)(std::int32_t vk);
// HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName)
using FindWindowWFn = void*(QUELVAR_WINAPI*)(const wchar_t* className, const wchar_t* windowName);
// BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
using PostMessageWFn = std::int32_t(QUELVAR_WINAPI*)(void* hwnd, std::uint32_t msg, std::uintptr_t wParam,
                                                    std::intptr_t lParam);
// HWND GetActiveWindow(void)
using GetActiveWindowFn = void*(QUELVAR_WINAPI*)();
// UINT SendInput(UINT cInputs, LPINPUT pInputs, int cbSize)
using SendInputFn = std::uint32_t(QUELVAR_WINAPI*)(std::uint32_t count, InputRecord* inputs, std::int32_t size);
// UINT MapVirtualKeyW(UINT uCode, UINT uMapType)
using MapVirtualKeyWFn = std::uint32_t(QUELVAR_WINAPI*)(std::uint32_t code, std::uint32_t mapType);
// HWND GetForegroundWindow(void)
using GetForegroundWindowFn = void*(QUELVAR_WINAPI*)();

// The calls. Each throws BindingError when its entry point cannot be bound.

// The key's state now (bit kKeyDownBit: physically down).
std::int16_t getAsyncKeyState(int vk);
// The key's state as this thread's messages last saw it (bit kToggledBit: on).
std::int16_t getKeyState(int vk);
// The first top-level window of the class and/or title (null: any), or 0.
WindowHandle findWindow(const wchar_t* className, const wchar_t* title);
// Posts a message; false when Windows refused it.
bool postMessage(WindowHandle hwnd, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);
// The active window of the calling thread, or 0.
WindowHandle getActiveWindow();
// Sends the events as one uninterrupted sequence; the number Windows took
// (all of them, or 0 when it refused them).
std::uint32_t sendInput(const KeyInput* keys, std::uint32_t count);
// The scan code of a virtual key in the current layout (0: none).
std::uint16_t scanCodeOf(int vk);
// One press or release of a virtual key as the keyboard would send it: with
// its scan code in the current layout and, for the keys of the extended
// block, the extended flag. Remote Desktop and programs that read raw input
// ignore keys without a scan code.
KeyInput keyInput(int vk, bool down);
// One press or release of a UTF-16 code unit (KEYEVENTF_UNICODE): no
// virtual key, the unit in the scan field; what the layout would type is
// not involved.
KeyInput unicodeInput(char16_t unit, bool down);
// The window the user works in, or 0.
WindowHandle getForegroundWindow();

// Forgets every binding, so the next call of each function binds it again.
// Switching the stand-in on or off does this; tests that change which entry
// points bind call it too.
void forgetBindings();

}  // namespace user32

// The binding layer below the table (one per build).
// Loads "user32.dll". Throws BindingError.
LibraryHandle loadUser32();
// The entry point `name` of a library from loadUser32(). Throws BindingError.
void* user32Procedure(LibraryHandle library, const char* name);

}  // namespace quelvar::platform
