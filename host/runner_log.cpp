/*
 * Opens and closes the file for each line, keeping no handle between calls; append-only access
 * puts each write at the end, and sharing lets another writer hold the file open.
 */
#include "runner_log.h"

#include <windows.h>

namespace quelvar {

void RunnerLog(const std::string& line) {
    HANDLE file = CreateFileW(L"app_crash.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string text = line + "\n";
    DWORD written = 0;
    if (WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) FlushFileBuffers(file);
    CloseHandle(file);
}

}  // namespace quelvar
