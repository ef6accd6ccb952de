#include "platform/registry.h"
#include "platform/stand_in.h"

namespace quelvar::platform {

std::optional<std::string> readUserRegistryString(const std::string& subKey, const std::string& valueName) {
    return standin::readUserRegistryString(subKey, valueName);
}

std::optional<std::uint32_t> readUserRegistryDword(const std::string& subKey, const std::string& valueName) {
    return standin::readUserRegistryDword(subKey, valueName);
}

}  // namespace quelvar::platform
