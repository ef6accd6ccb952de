#pragma once
// Whole-file reads and writes. Files are opened and closed per access.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quelvar::platform {

// The file's bytes; none when it does not exist or cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);

// Writes `content` to a temporary file beside `path` (named after it, see
// isTemporaryFileOf), flushes it to the disk and renames it over `path`, so a
// crash or a power cut mid-write never leaves a truncated file. A rename that
// another program refuses (it holds `path` open without delete sharing: an
// editor, a backup tool) is retried for about a third of a second. Throws
// std::runtime_error on failure (the original file is then untouched and the
// temporary file removed).
void writeFileAtomically(const std::filesystem::path& path, std::string_view content);

// The pauses between the attempts of the rename (the first attempt has none).
constexpr int kReplaceRetryDelaysMs[] = {10, 20, 40, 80, 160};

// Whether `candidate` is a temporary file that writeFileAtomically makes for
// `path` (its name is the name of `path` followed by ".tmp").
bool isTemporaryFileOf(const std::filesystem::path& candidate, const std::filesystem::path& path);

// Removes the temporary files of `path` that a killed process left behind,
// those last written at least `minAgeSeconds` ago (younger ones may belong
// to a write in progress). Returns how many were removed. Never fails.
int removeStaleTemporaryFiles(const std::filesystem::path& path, int minAgeSeconds);

// Appends `text` to the file, creating it when missing. False on failure.
bool appendFile(const std::filesystem::path& path, std::string_view text);

// Replaces `target` with `source` in one step (platform rename semantics).
// False on failure.
bool replaceFile(const std::filesystem::path& source, const std::filesystem::path& target);

// Creates (or truncates) `path`, writes `content` and flushes it to the disk
// before closing. False on failure.
bool writeFileDurably(const std::filesystem::path& path, std::string_view content);

// Blocks the calling thread for `ms` milliseconds.
void pauseThread(int ms);

}  // namespace quelvar::platform
