// Natively the stand-in records the addresses and decides the shell's answer.
#include "platform/shell_open.h"
#include "platform/stand_in.h"

namespace quelvar::platform {

bool openAddress(const std::string& address) { return isOpenableAddress(address) && standin::openAddress(address); }

bool openFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec) && standin::openFolder(folder.string());
}

}  // namespace quelvar::platform
