#pragma once
// A Windows status code (HRESULT) as the log lines and messages show it:
// "0x" and eight upper-case hex digits, such as 0x887A0005.
#include <cstdint>
#include <string>

namespace quelvar {

inline std::string hresultHex(long hr) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "0x00000000";
    auto v = static_cast<std::uint32_t>(hr);
    for (int i = 9; i >= 2; --i, v >>= 4) text[i] = digits[v & 0xF];
    return text;
}

}  // namespace quelvar
