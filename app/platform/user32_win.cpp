#include <windows.h>

#include "platform/stand_in.h"
#include "platform/user32.h"

namespace quelvar::platform {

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
