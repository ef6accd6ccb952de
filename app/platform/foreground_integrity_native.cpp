// Natively the foreground window is the stand-in's.
#include "platform/foreground_integrity.h"
#include "platform/stand_in.h"

namespace quelvar::platform {

std::optional<bool> foregroundOutranksUs() { return standin::desktop().foregroundElevated; }

}  // namespace quelvar::platform
