#pragma once
// The per-user application-support folder of this program (roaming data on
// Windows). Not created here.
#include <filesystem>
#include <optional>

namespace quelvar::platform {

// None when the platform cannot report it.
std::optional<std::filesystem::path> applicationSupportDirectory();

}  // namespace quelvar::platform
