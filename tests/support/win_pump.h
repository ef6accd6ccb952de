#pragma once
// Windows test programs: pump the thread's messages, as the host's message
// loop does, until a condition holds or the time runs out.
#include <windows.h>

#include <functional>

namespace quelvar::testing {

inline bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000, DWORD sliceMs = 10) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!done()) {
        if (GetTickCount64() > deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, sliceMs, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

}  // namespace quelvar::testing
