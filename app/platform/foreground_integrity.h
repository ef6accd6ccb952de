#pragma once
// Whether the window the user works in belongs to a process that Windows
// shields from our simulated input: one running at a higher integrity level
// than ours, such as an application run as administrator. Keys sent there
// are dropped without an error (User Interface Privilege Isolation).
#include <optional>

namespace quelvar::platform {

// True when the foreground window's process runs above our integrity level,
// false when it does not (or there is no foreground window), none when it
// cannot be read.
std::optional<bool> foregroundOutranksUs();

}  // namespace quelvar::platform
