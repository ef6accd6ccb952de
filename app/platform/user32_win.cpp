#include <windows.h>

#include <cstddef>

#include "platform/stand_in.h"
#include "platform/user32.h"

namespace quelvar::platform {

// SendInput reads our records as INPUT, so a difference in layout has to stop the build.
static_assert(sizeof(InputRecord) == sizeof(INPUT));
static_assert(offsetof(InputRecord, u) == offsetof(INPUT, ki));
static_assert(sizeof(InputRecord{}.u.ki) == sizeof(KEYBDINPUT));
static_assert(kKeyEventKeyUp == KEYEVENTF_KEYUP && kKeyEventExtendedKey == KEYEVENTF_EXTENDEDKEY);

LibraryHandle loadUser32() {
    if (standin::active()) return standin::loadUser32();
    HMODULE module = LoadLibraryW(L"user32.dll");
    if (!module) throw BindingError("LoadLibraryW(user32.dll) failed, error " + std::to_string(GetLastError()));
    return reinterpret_cast<LibraryHandle>(module);
}

void* user32Procedure(LibraryHandle library, const char* name) {
    if (standin::active()) return standin::user32Procedure(name);
    FARPROC proc = GetProcAddress(reinterpret_cast<HMODULE>(library), name);
    if (!proc) throw BindingError(std::string("GetProcAddress(") + name + ") failed");
    return reinterpret_cast<void*>(proc);
}

}  // namespace quelvar::platform
