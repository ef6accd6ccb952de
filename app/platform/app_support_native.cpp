/*
 * Picks the data folder from the environment: an empty XDG_DATA_HOME or HOME counts as unset, and
 * with neither the result is none.
 */
#include "platform/app_support.h"

#include "platform/env.h"
#include "wide_text.h"

namespace quelvar::platform {

// The XDG data folder of the program.
std::optional<std::filesystem::path> applicationSupportDirectory() {
    if (auto xdg = getEnv("XDG_DATA_HOME"); xdg && !xdg->empty()) return pathFromUtf8(*xdg) / "quelvar";
    if (auto home = getEnv("HOME"); home && !home->empty())
        return pathFromUtf8(*home) / ".local" / "share" / "quelvar";
    return std::nullopt;
}

}  // namespace quelvar::platform
