#pragma once
// The user32 functions the module's services call, bound by name at their
// first use. On Windows they come from "user32.dll" (LoadLibraryW +
// GetProcAddress); natively, and in Windows tests that switch it on, from
// the stand-in table of platform/stand_in.h.
//
// Each service keeps its own library handle and function pointers and binds
// them through bindUser32(), so a missing entry point fails only the
// operation that needs it.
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
constexpr int kVkF8 = 0x77;
constexpr int kVkV = 0x56;
constexpr std::uint32_t kKeyEventKeyUp = 0x0002;
constexpr std::int16_t kKeyDownBit = static_cast<std::int16_t>(0x8000);
constexpr std::int16_t kToggledBit = 0x0001;

namespace user32 {
// SHORT GetAsyncKeyState(int vKey)
using GetAsyncKeyStateFn = std::int16_t(QUELVAR_WINAPI*)(std::int32_t vk);
// SHORT GetKeyState(int nVirtKey)
using GetKeyStateFn = std::int16_t(QUELVAR_WINAPI*)(std::int32_t vk);
// void keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, ULONG_PTR dwExtraInfo)
using KeybdEventFn = void(QUELVAR_WINAPI*)(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags,
                                           std::uintptr_t extra);
// HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName)
using FindWindowWFn = void*(QUELVAR_WINAPI*)(const wchar_t* className, const wchar_t* windowName);
// BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
using PostMessageWFn = std::int32_t(QUELVAR_WINAPI*)(void* hwnd, std::uint32_t msg, std::uintptr_t wParam,
                                                    std::intptr_t lParam);
// HWND GetActiveWindow(void)
using GetActiveWindowFn = void*(QUELVAR_WINAPI*)();
}  // namespace user32

// A library or an entry point that could not be bound.
class BindingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Loads "user32.dll". Throws BindingError.
LibraryHandle loadUser32();

// The entry point `name` of a library from loadUser32(). Throws BindingError.
void* user32Procedure(LibraryHandle library, const char* name);

// Binds `slot` on first use (loading `library` first when needed) and
// returns it. Throws BindingError; nothing is cached on failure.
template <typename Fn>
Fn bindUser32(LibraryHandle& library, Fn& slot, const char* name) {
    if (!slot) {
        if (!library) library = loadUser32();
        slot = reinterpret_cast<Fn>(user32Procedure(library, name));
    }
    return slot;
}

}  // namespace quelvar::platform
