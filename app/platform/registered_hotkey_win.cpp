#include <windows.h>

#include "platform/registered_hotkey.h"
#include "platform/stand_in.h"

namespace quelvar::platform {

namespace {

constexpr const wchar_t* kWindowClass = L"Quelvar_RegisteredHotkey";
constexpr int kHotkeyId = 1;

// The claim's own message-only window: WM_HOTKEY is posted to the window
// named at registration, on the thread that made it.
class WindowHotkey final : public RegisteredHotkey {
public:
    WindowHotkey(HWND window, std::function<void()> onPress) : _window(window), _onPress(std::move(onPress)) {
        SetWindowLongPtrW(_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~WindowHotkey() override {
        UnregisterHotKey(_window, kHotkeyId);
        // Cleared before DestroyWindow, which sends messages through proc, so that none of them
        // can reach an object being torn down.
        SetWindowLongPtrW(_window, GWLP_USERDATA, 0);
        DestroyWindow(_window);
    }

    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_HOTKEY && wParam == kHotkeyId) {
            auto* self = reinterpret_cast<WindowHotkey*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            if (self && self->_onPress) {
                try {
                    self->_onPress();
                } catch (...) {
                    // A press whose handler failed is a press lost, not a crash.
                }
            }
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }

private:
    HWND _window;
    std::function<void()> _onPress;
};

bool registerClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &WindowHotkey::proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    // The class outlives a claim, so a later claim finds it already registered, which counts as
    // success.
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

std::string systemMessage(DWORD code) { return "error " + std::to_string(code); }

}  // namespace

std::unique_ptr<RegisteredHotkey> RegisteredHotkey::claim(int vk, std::function<void()> onPress, std::string& why,
                                                          unsigned modifiers) {
    if (standin::active()) return standin::claimHotkey(vk, std::move(onPress), why, modifiers);
    if (!registerClass()) {
        why = "the window class could not be registered (" + systemMessage(GetLastError()) + ")";
        return nullptr;
    }
    HWND window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window) {
        why = "its window could not be created (" + systemMessage(GetLastError()) + ")";
        return nullptr;
    }
    if (!RegisterHotKey(window, kHotkeyId, MOD_NOREPEAT | (modifiers & 0xF), static_cast<UINT>(vk))) {
        const DWORD error = GetLastError();
        DestroyWindow(window);
        why = error == ERROR_HOTKEY_ALREADY_REGISTERED ? kHeldElsewhere
                                                       : "RegisterHotKey failed (" + systemMessage(error) + ")";
        return nullptr;
    }
    return std::make_unique<WindowHotkey>(window, std::move(onPress));
}

}  // namespace quelvar::platform
