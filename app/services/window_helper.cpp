#include "services/window_helper.h"

namespace quelvar {

platform::WindowHandle WindowHelper::getActiveHwnd() { return platform::user32::getActiveWindow(); }

}  // namespace quelvar
