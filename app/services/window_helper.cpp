#include "services/window_helper.h"

namespace quelvar {

platform::LibraryHandle WindowHelper::_user32 = nullptr;
platform::user32::GetActiveWindowFn WindowHelper::_getActiveWindow = nullptr;

platform::WindowHandle WindowHelper::getActiveHwnd() {
    auto getActiveWindow = platform::bindUser32(_user32, _getActiveWindow, "GetActiveWindow");
    return reinterpret_cast<platform::WindowHandle>(getActiveWindow());
}

void WindowHelper::_resetForTests() {
    _user32 = nullptr;
    _getActiveWindow = nullptr;
}

}  // namespace quelvar
