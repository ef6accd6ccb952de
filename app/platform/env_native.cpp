/*
 * Wraps the standard library's calls, turning a null pointer or an error code into an ordinary
 * result.
 */
#include <cstdlib>

#include "platform/env.h"

namespace quelvar::platform {

std::optional<std::string> getEnv(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

std::filesystem::path currentDirectory() {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    // The error_code overload reports failure without throwing.
    return ec ? std::filesystem::path(".") : p;
}

}  // namespace quelvar::platform
