#include "platform/browser_process.h"

#include <windows.h>

#include <filesystem>

#include "platform/env.h"
#include "platform/processes.h"
#include "platform/text.h"

namespace quelvar::platform {

struct BrowserProcess::Impl {
    HANDLE process = nullptr;
    DWORD id = 0;
};

namespace {

bool isFile(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The default value of ...\App Paths\<exe>, a full path (quotes removed).
std::optional<std::wstring> appPath(HKEY root, const wchar_t* exe) {
    std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
    key += exe;
    wchar_t buffer[MAX_PATH * 2];
    DWORD size = sizeof buffer;
    if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring value(buffer);
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') value = value.substr(1, value.size() - 2);
    if (value.empty() || !isFile(value)) return std::nullopt;
    return value;
}

std::optional<std::wstring> knownFolder(const char* variable, const wchar_t* tail) {
    auto base = getEnv(variable);
    if (!base || base->empty()) return std::nullopt;
    std::wstring path = widen(*base) + tail;
    return isFile(path) ? std::optional<std::wstring>(path) : std::nullopt;
}

}  // namespace

BrowserSearch findBrowser() {
    if (auto chosen = getEnv("QUELVAR_BROWSER"); chosen && !chosen->empty()) {
        if (isFile(widen(*chosen))) return {*chosen, "QUELVAR_BROWSER"};
        return {std::nullopt, "QUELVAR_BROWSER=" + *chosen + " is not a file"};
    }
    for (const wchar_t* exe : {L"msedge.exe", L"chrome.exe"}) {
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            if (auto path = appPath(root, exe)) return {narrow(*path), "App Paths"};
        }
        const wchar_t* tail = exe[1] == L's' ? L"\\Microsoft\\Edge\\Application\\msedge.exe"
                                             : L"\\Google\\Chrome\\Application\\chrome.exe";
        for (const char* variable : {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"}) {
            if (auto path = knownFolder(variable, tail)) return {narrow(*path), "default folder"};
        }
    }
    return {std::nullopt, "no Microsoft Edge or Google Chrome in App Paths or the default folders"};
}

std::unique_ptr<BrowserProcess> BrowserProcess::start(const std::string& program,
                                                      const std::vector<std::string>& arguments, bool minimized) {
    std::wstring commandLine = widen(buildWindowsCommandLine(program, arguments));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(minimized ? SW_SHOWMINNOACTIVE : SW_SHOWNORMAL);
    if (nul != INVALID_HANDLE_VALUE) {
        si.dwFlags |= STARTF_USESTDHANDLES;
        si.hStdInput = si.hStdOutput = si.hStdError = nul;
    }
    PROCESS_INFORMATION pi{};
    std::wstring programW = widen(program);
    BOOL ok = CreateProcessW(programW.c_str(), commandLine.data(), nullptr, nullptr, nul != INVALID_HANDLE_VALUE,
                             CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
    DWORD error = GetLastError();
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!ok) throw ProcessError("cannot start " + program + ": error " + std::to_string(error));
    CloseHandle(pi.hThread);
    auto impl = std::make_unique<Impl>();
    impl->process = pi.hProcess;
    impl->id = pi.dwProcessId;
    return std::unique_ptr<BrowserProcess>(new BrowserProcess(std::move(impl)));
}

BrowserProcess::BrowserProcess(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
BrowserProcess::~BrowserProcess() {
    if (_impl->process) CloseHandle(_impl->process);
}

bool BrowserProcess::running() {
    return _impl->process && WaitForSingleObject(_impl->process, 0) == WAIT_TIMEOUT;
}

long BrowserProcess::id() const { return static_cast<long>(_impl->id); }

}  // namespace quelvar::platform
