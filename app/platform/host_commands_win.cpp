/*
 * Receives the host's commands through a message-only window and hands them to the shared delivery
 * code. Each instance registers its handlers before making its window and removes them before
 * destroying it.
 */
#include <windows.h>

#include <string>

#include "core/debug_log.h"
#include "host_messages.h"
#include "platform/host_commands.h"
#include "platform/host_commands_impl.h"

namespace quelvar::platform {

namespace {

LRESULT CALLBACK commandProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PASTE_LAST_DICTATION) {
        // Reaches the handlers of every instance, not just the owner of hwnd, so one posted
        // message is enough.
        HostCommandWindow::deliverPasteLast();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

struct HostCommandWindow::State {
    Handlers handlers;
    HWND hwnd = nullptr;
};

HostCommandWindow::HostCommandWindow(Handlers handlers) : _state(std::make_unique<State>()) {
    _state->handlers = std::move(handlers);
    // The set keeps this address, which stays fixed because _state is on the heap. Handlers remain
    // registered even if a step below fails.
    hostCommandTargets().insert(&_state->handlers);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &commandProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kModuleCommandWindowClass;
    // The class is not unregistered here, so a later instance finds it present and uses it.
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        debugLog("[HostCommands] The command window class could not be registered (error " +
                        std::to_string(GetLastError()) + ")");
        return;
    }
    _state->hwnd = CreateWindowExW(0, kModuleCommandWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    if (!_state->hwnd)
        debugLog("[HostCommands] The command window could not be created (error " +
                        std::to_string(GetLastError()) + ")");
}

HostCommandWindow::~HostCommandWindow() {
    hostCommandTargets().erase(&_state->handlers);
    if (_state->hwnd) DestroyWindow(_state->hwnd);
}

}  // namespace quelvar::platform
