#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/files.h"
#include "platform/stand_in.h"

namespace quelvar::platform {

bool replaceFile(const std::filesystem::path& source, const std::filesystem::path& target) {
    if (standin::refuseFileReplace()) return false;
    return std::rename(source.c_str(), target.c_str()) == 0;
}

bool writeFileDurably(const std::filesystem::path& path, std::string_view content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        // A signal may interrupt the call before any byte is written; the same remainder is then
        // tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // close stands first so that the descriptor is released even when ok is already false.
    return ::close(fd) == 0 && ok;
}

void pauseThread(int ms) {
    if (standin::recordPause(ms)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace quelvar::platform
