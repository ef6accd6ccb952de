// Natively the user32 functions come from the stand-in table.
#include "platform/stand_in.h"
#include "platform/user32.h"

namespace quelvar::platform {

LibraryHandle loadUser32() { return standin::loadUser32(); }

void* user32Procedure(LibraryHandle, const char* name) { return standin::user32Procedure(name); }

}  // namespace quelvar::platform
