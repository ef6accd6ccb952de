#pragma once
// Whole-file reads and writes. Files are opened and closed per access.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quelvar::platform {

// The file's bytes; none when it does not exist or cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);

// Writes `content` to a temporary file beside `path` and renames it over
// `path`, so a crash mid-write never leaves a truncated file. Throws
// std::runtime_error on failure (the original file is then untouched).
void writeFileAtomically(const std::filesystem::path& path, std::string_view content);

// Appends `text` to the file, creating it when missing. False on failure.
bool appendFile(const std::filesystem::path& path, std::string_view text);

// Replaces `target` with `source` in one step (platform rename semantics).
// False on failure.
bool replaceFile(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace quelvar::platform
