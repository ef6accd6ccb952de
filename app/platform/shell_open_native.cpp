// Natively the stand-in records the addresses and decides the shell's answer.
#include "platform/shell_open.h"
#include "platform/stand_in.h"

namespace quelvar::platform {

bool openAddress(const std::string& address) { return isOpenableAddress(address) && standin::openAddress(address); }

}  // namespace quelvar::platform
