#pragma once
// Opens a web or Windows-settings address with the program the user chose for
// it (the default browser, the Settings app), through the shell: no command
// line is built, so nothing in the address is read as a command.
#include <filesystem>
#include <string>

namespace quelvar::platform {

// True when the address is one this program opens: "https:" or
// "ms-settings:" followed by text without control characters.
bool isOpenableAddress(const std::string& address);

// Opens `address`; false when it is not openable or the shell refused it (no
// handler, the user's policy). Returns at once: nothing waits for the browser.
bool openAddress(const std::string& address);

// Shows an existing folder in Explorer; false when it is not a folder or the
// shell refused it. Returns at once.
bool openFolder(const std::filesystem::path& folder);

}  // namespace quelvar::platform
