#pragma once
// Environment variables and the process's current directory.
#include <filesystem>
#include <optional>
#include <string>

namespace quelvar::platform {

// The variable's value as UTF-8; none when it is not set (an empty value
// counts as set).
std::optional<std::string> getEnv(const std::string& name);

std::filesystem::path currentDirectory();

}  // namespace quelvar::platform
