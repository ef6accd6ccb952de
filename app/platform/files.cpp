/*
 * Reads, replaces and appends whole files, and clears what interrupted replacements left behind. A
 * replacement is first written to a sibling file through writeFileDurably, and takes over the
 * target through replaceFile only after that succeeded. The cleanup recognises such siblings by
 * the ".tmp" that the writer puts after the name, so the two must change together. The replacing
 * write reports failure by throwing, the others through their return value.
 */
#include "platform/files.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>

#include "wide_text.h"

namespace quelvar::platform {

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data;
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    // A size of 0 does not prove the file empty: files under /proc report 0 yet yield bytes, so
    // the other branch reads until the end.
    if (size > 0) {
        data.resize(static_cast<size_t>(size));
        in.seekg(0, std::ios::beg);
        in.read(data.data(), size);
        // A file that shrank after it was measured gives a short read, which sets the fail state;
        // unchecked, the tail would be zero bytes.
        if (!in) return std::nullopt;
    } else {
        in.seekg(0, std::ios::beg);
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return std::nullopt;
    }
    return data;
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view content) {
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::filesystem::path tmp = path;
    // The counter separates writes that see the same clock value: with stamp 981, a.json gives
    // a.json.tmp981-0 and then a.json.tmp981-1.
    tmp += ".tmp" + std::to_string(stamp) + "-" + std::to_string(counter++);
    auto removeTemporary = [&] {
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
    };
    if (!writeFileDurably(tmp, content)) {
        removeTemporary();
        throw std::runtime_error("cannot write " + pathToUtf8(tmp));
    }
    bool replaced = replaceFile(tmp, path);
    for (int pause : kReplaceRetryDelaysMs) {
        if (replaced) break;
        pauseThread(pause);
        replaced = replaceFile(tmp, path);
    }
    if (!replaced) {
        removeTemporary();
        throw std::runtime_error("cannot replace " + pathToUtf8(path));
    }
}

bool isTemporaryFileOf(const std::filesystem::path& candidate, const std::filesystem::path& path) {
    const std::string prefix = pathToUtf8(path.filename()) + ".tmp";
    const std::string name = pathToUtf8(candidate.filename());
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0;
}

int removeStaleTemporaryFiles(const std::filesystem::path& path, int minAgeSeconds) {
    namespace fs = std::filesystem;
    int removed = 0;
    std::error_code ec;
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    fs::directory_iterator it(folder, ec), end;
    if (ec) return 0;
    const auto now = fs::file_time_type::clock::now();
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        std::error_code entryError;
        if (!isTemporaryFileOf(entry.path(), path) || !entry.is_regular_file(entryError)) continue;
        const auto written = entry.last_write_time(entryError);
        // A write time in the future gives a negative age, so with a minimum of 0 or more the file
        // stays.
        if (entryError || now - written < std::chrono::seconds(minAgeSeconds)) continue;
        if (fs::remove(entry.path(), entryError)) ++removed;
    }
    return removed;
}

bool appendFile(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushed before the check, so that an error in writing out buffered text still shows in the
    // result.
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace quelvar::platform
