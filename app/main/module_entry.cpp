// The module's exported entry, called by the host's engine after it has
// loaded data\app.so.
#include <exception>
#include <string>

#include "constants/app_storage.h"

extern "C" __declspec(dllexport) int quelvar_module_main() {
    using quelvar::AppStorage;
    try {
        AppStorage::log("Torva main: Step 1");
        AppStorage::log("Torva main: Step 2 - UI binding initialized");
        AppStorage::log("Torva main: Step 3 - starting UI");
        return 0;
    } catch (const std::exception& e) {
        AppStorage::log(std::string("Torva main CRASH: ") + e.what() + "\n");
        return 1;
    }
}
