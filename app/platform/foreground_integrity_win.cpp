#include <windows.h>

#include <memory>
#include <vector>

#include "platform/env.h"
#include "platform/foreground_integrity.h"
#include "platform/stand_in.h"
#include "wide_text.h"

namespace quelvar::platform {

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle) CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The mandatory integrity level (its relative id) of a process's token, or
// the error that stopped the read: taken where the call failed, before the
// token's handle is closed, since closing may change the thread's last error.
struct Integrity {
    std::optional<DWORD> level;
    DWORD error = ERROR_SUCCESS;
};

Integrity integrityOf(HANDLE process) {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &rawToken)) return {std::nullopt, GetLastError()};
    Handle token(rawToken);
    DWORD size = 0;
    GetTokenInformation(rawToken, TokenIntegrityLevel, nullptr, 0, &size);
    if (size == 0) return {std::nullopt, GetLastError()};
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(rawToken, TokenIntegrityLevel, buffer.data(), size, &size))
        return {std::nullopt, GetLastError()};
    const auto* label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data());
    if (!label->Label.Sid || !IsValidSid(label->Label.Sid)) return {std::nullopt, ERROR_INVALID_SID};
    const UCHAR count = *GetSidSubAuthorityCount(label->Label.Sid);
    if (count == 0) return {std::nullopt, ERROR_INVALID_SID};
    return {*GetSidSubAuthority(label->Label.Sid, static_cast<DWORD>(count - 1))};
}

// Wine has no integrity levels: its whole-program tests name the window
// class that stands in for an application run as administrator.
bool standsInForElevated(HWND window) {
    static const std::optional<std::string> standIn = getEnv("QUELVAR_STAND_IN_ELEVATED_CLASS");
    if (!standIn || standIn->empty()) return false;
    wchar_t name[256] = {};
    const int length = GetClassNameW(window, name, 256);
    return length > 0 && narrow(std::wstring_view(name, static_cast<size_t>(length))) == *standIn;
}

}  // namespace

std::optional<bool> foregroundOutranksUs() {
    if (standin::active()) return standin::desktop().foregroundElevated;
    HWND window = GetForegroundWindow();
    if (!window) return false;
    if (standsInForElevated(window)) return true;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == 0) return std::nullopt;
    if (processId == GetCurrentProcessId()) return false;
    const Integrity ours = integrityOf(GetCurrentProcess());
    if (!ours.level) return std::nullopt;
    // A process we may not even query (a protected one) is above us.
    const auto deniedMeansAbove = [](DWORD error) {
        return error == ERROR_ACCESS_DENIED ? std::optional<bool>(true) : std::nullopt;
    };
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process) return deniedMeansAbove(GetLastError());
    const Integrity theirs = integrityOf(process.get());
    if (!theirs.level) return deniedMeansAbove(theirs.error);
    return *theirs.level > *ours.level;
}

}  // namespace quelvar::platform
