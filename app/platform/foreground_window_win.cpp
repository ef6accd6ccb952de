#include <windows.h>

#include <algorithm>
#include <set>

#include "platform/foreground_window.h"
#include "platform/stand_in.h"
#include "wide_text.h"

namespace quelvar::platform {

namespace {

std::string classOf(HWND window) {
    wchar_t name[256] = {};
    const int length = GetClassNameW(window, name, 256);
    if (length <= 0) return {};
    return narrow(std::wstring_view(name, static_cast<size_t>(length)));
}

// Keeps what follows the last slash and lowers A to Z only, so C:\Tools\Edit.EXE gives edit.exe. A
// process that cannot be opened gives an empty string.
std::string executableOf(DWORD processId) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) return {};
    wchar_t path[MAX_PATH * 2] = {};
    DWORD size = MAX_PATH * 2;
    const BOOL read = QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    if (!read || size == 0) return {};
    std::wstring_view full(path, size);
    const size_t slash = full.find_last_of(L"\\/");
    std::wstring name(slash == std::wstring_view::npos ? full : full.substr(slash + 1));
    std::transform(name.begin(), name.end(), name.begin(), [](wchar_t ch) {
        return ch >= L'A' && ch <= L'Z' ? static_cast<wchar_t>(ch - L'A' + L'a') : ch;
    });
    return narrow(name);
}

}  // namespace

std::vector<std::string> runningProgramExecutables() {
    if (standin::active()) return standin::runningProgramExecutables();
    // Sorts the names and drops duplicates: two windows of one program give one entry.
    std::set<std::string> names;
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            // TRUE means go on to the next window; FALSE would end the enumeration.
            if (!IsWindowVisible(window) || GetWindowTextLengthW(window) == 0) return TRUE;
            DWORD processId = 0;
            GetWindowThreadProcessId(window, &processId);
            if (processId == 0 || processId == GetCurrentProcessId()) return TRUE;
            const std::string name = executableOf(processId);
            if (!name.empty()) reinterpret_cast<std::set<std::string>*>(found)->insert(name);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&names));
    return {names.begin(), names.end()};
}

std::optional<ForegroundWindow> foregroundWindow() {
    if (standin::active()) return standin::foregroundWindow();
    HWND window = GetForegroundWindow();
    if (!window) return std::nullopt;
    ForegroundWindow found;
    found.window = reinterpret_cast<WindowHandle>(window);
    // Follows parents and owners up, so a dialog yields its main window; sameProgramAs compares
    // this when a process id is unknown.
    HWND root = GetAncestor(window, GA_ROOTOWNER);
    found.rootOwner = reinterpret_cast<WindowHandle>(root ? root : window);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    found.processId = processId;
    found.className = classOf(window);
    if (processId != 0) found.executable = executableOf(processId);
    return found;
}

}  // namespace quelvar::platform
