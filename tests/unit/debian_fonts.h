#pragma once
// Debian's font files for the tests that draw or read real fonts: natively by
// their path, and under Wine through its drive for the Linux file system.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quelvar::testing {

inline std::string debianFontPath(const std::string& unixPath) {
#ifdef _WIN32
    return "Z:" + unixPath;
#else
    return unixPath;
#endif
}

// The file's bytes, or nothing when the font is not installed.
inline std::vector<unsigned char> readDebianFont(const std::string& unixPath) {
    std::ifstream in(debianFontPath(unixPath), std::ios::binary);
    if (!in) return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace quelvar::testing
