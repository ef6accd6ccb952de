#include <cstdio>

#include "platform/files.h"

namespace quelvar::platform {

bool replaceFile(const std::filesystem::path& source, const std::filesystem::path& target) {
    return std::rename(source.c_str(), target.c_str()) == 0;
}

}  // namespace quelvar::platform
