/*
 * Captures up to 48 return addresses and writes each as the file name of its module plus the
 * distance from the module's load address. That distance stays the same when the module is loaded
 * elsewhere, which the raw address does not.
 */
#include "platform/stack_trace.h"

#include <windows.h>

#include <cstdio>

#include "wide_text.h"

namespace quelvar::platform {

// "#n module.dll+0xoffset" per frame: symbols are not shipped, module
// offsets are what a map file or a debugger resolves.
std::string currentStackTrace(int skipFrames) {
    void* frames[48];
    // The extra 1 drops this function's own frame.
    USHORT n = RtlCaptureStackBackTrace(static_cast<DWORD>(skipFrames + 1), 48, frames, nullptr);
    std::string out;
    for (USHORT i = 0; i < n; ++i) {
        HMODULE module = nullptr;
        std::string name = "?";
        // The flags make the second argument an address inside the module rather than a name, and
        // leave the reference count alone, so there is no handle to free.
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(frames[i]), &module) &&
            module) {
            wchar_t path[MAX_PATH];
            DWORD len = GetModuleFileNameW(module, path, MAX_PATH);
            std::wstring full(path, len);
            auto slash = full.find_last_of(L"\\/");
            name = narrow(slash == std::wstring::npos ? full : full.substr(slash + 1));
        }
        char line[64];
        std::snprintf(line, sizeof line, "+0x%llx",
                      static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(frames[i]) -
                                                      reinterpret_cast<ULONG_PTR>(module)));
        // An address that belongs to no module is printed as "?" without an offset.
        out += "#" + std::to_string(i) + " " + name + (module ? line : "") + "\n";
    }
    return out;
}

}  // namespace quelvar::platform
