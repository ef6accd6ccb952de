#include <windows.h>

#include <algorithm>

#include "platform/files.h"
#include "platform/stand_in.h"

namespace quelvar::platform {

bool replaceFile(const std::filesystem::path& source, const std::filesystem::path& target) {
    if (standin::active() && standin::refuseFileReplace()) return false;
    return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool writeFileDurably(const std::filesystem::path& path, std::string_view content) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < content.size();) {
        // WriteFile takes a 32-bit length, so large content goes out in pieces of at most 1 GiB:
        // 2.5 GiB needs at least three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1u << 30));
        DWORD written = 0;
        ok = WriteFile(file, content.data() + done, chunk, &written, nullptr) && written > 0;
        done += written;
    }
    ok = ok && FlushFileBuffers(file);
    // CloseHandle stands first so that the handle is released after a failed write too.
    return CloseHandle(file) && ok;
}

void pauseThread(int ms) {
    if (standin::active() && standin::recordPause(ms)) return;
    Sleep(static_cast<DWORD>(ms));
}

}  // namespace quelvar::platform
