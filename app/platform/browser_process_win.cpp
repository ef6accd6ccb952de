#include "platform/browser_process.h"

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/env.h"
#include "platform/processes.h"
#include "wide_text.h"

namespace quelvar::platform {

// While the handle is open, Windows does not give the id to another process.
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
    // size goes in as bytes, not characters. A value too long for the buffer fails here and counts
    // as not found; on success the text is null-terminated.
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
    // Edge is tried in all its places before Chrome, and for each the current user's registry
    // entry comes before the machine's.
    for (const wchar_t* exe : {L"msedge.exe", L"chrome.exe"}) {
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            if (auto path = appPath(root, exe)) return {narrow(*path), "App Paths"};
        }
        // The second letter tells the two names apart: 's' in msedge.exe, 'h' in chrome.exe.
        const wchar_t* tail = exe[1] == L's' ? L"\\Microsoft\\Edge\\Application\\msedge.exe"
                                             : L"\\Google\\Chrome\\Application\\chrome.exe";
        for (const char* variable : {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"}) {
            if (auto path = knownFolder(variable, tail)) return {narrow(*path), "default folder"};
        }
    }
    return {std::nullopt, "no Microsoft Edge or Google Chrome in App Paths or the default folders"};
}

bool canTakeDevToolsPipe(const std::string& program) {
    // The program is judged by its name alone, in any letter case. For shorter text size() - 4
    // would wrap around and substr would throw.
    if (program.size() < 4) return false;
    std::string tail = program.substr(program.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".exe";
}

namespace {

// A security descriptor that lets only the current user (the token's own
// user) open the object, and nobody else: not other users, not services.
class CurrentUserOnly {
public:
    CurrentUserOnly() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) throw ProcessError("cannot read this process's user");
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        const BOOL ok = size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
        CloseHandle(token);
        LPWSTR sid = nullptr;
        if (!ok || !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid))
            throw ProcessError("cannot read this process's user");
        // Protected DACL (no inherited entries) with one entry: full access
        // for the user.
        const std::wstring sddl = std::wstring(L"D:P(A;;GA;;;") + sid + L")";
        LocalFree(sid);
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &_descriptor, nullptr))
            throw ProcessError("cannot make the pipe's security descriptor");
        _attributes = {sizeof _attributes, _descriptor, FALSE};
    }
    ~CurrentUserOnly() { LocalFree(_descriptor); }
    CurrentUserOnly(const CurrentUserOnly&) = delete;
    CurrentUserOnly& operator=(const CurrentUserOnly&) = delete;
    SECURITY_ATTRIBUTES* attributes() { return &_attributes; }

private:
    PSECURITY_DESCRIPTOR _descriptor = nullptr;
    SECURITY_ATTRIBUTES _attributes{};
};

// One direction of the DevTools pipe: a named pipe with a single instance,
// created as the first (a name someone else made already fails), that only
// the current user may open. Our server end is overlapped, so a read can be
// stopped; the client end, opened here at once, is the one handle the
// browser gets. Remote clients are refused, and a second client cannot
// connect to the one instance.
struct PipePair {
    HANDLE ours = INVALID_HANDLE_VALUE;
    HANDLE browsers = INVALID_HANDLE_VALUE;
};

PipePair makePipe(bool browserReads) {
    CurrentUserOnly security;
    static LONG counter = 0;
    wchar_t name[128];
    swprintf(name, 128, L"\\\\.\\pipe\\quelvar-devtools-%lu-%ld-%llu", GetCurrentProcessId(),
             InterlockedIncrement(&counter), static_cast<unsigned long long>(GetTickCount64()));
    PipePair pair;
    pair.ours = CreateNamedPipeW(name,
                                 (browserReads ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND) | FILE_FLAG_OVERLAPPED |
                                     FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                 1 << 16, 1 << 16, 0, security.attributes());
    if (pair.ours == INVALID_HANDLE_VALUE) throw ProcessError("cannot make the browser's pipe");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    pair.browsers = CreateFileW(name, browserReads ? GENERIC_READ : GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0,
                                nullptr);
    if (pair.browsers == INVALID_HANDLE_VALUE) {
        CloseHandle(pair.ours);
        throw ProcessError("cannot open the browser's pipe");
    }
    return pair;
}

// Owns both pipe ends and its events. Reading and writing signal separate events, so one thread
// can wait for a reply while another sends; two reads at once, or two writes, would share an event
// and must not overlap.
class PipeEnds : public DevToolsPipe {
public:
    PipeEnds(HANDLE toBrowser, HANDLE fromBrowser)
        : _to(toBrowser), _from(fromBrowser), _stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          _readDone(CreateEventW(nullptr, TRUE, FALSE, nullptr)), _writeDone(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~PipeEnds() override {
        for (HANDLE h : {_to, _from, _stop, _readDone, _writeDone})
            if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    std::size_t read(char* buffer, std::size_t size) override {
        OVERLAPPED o{};
        o.hEvent = _readDone;
        ResetEvent(_readDone);
        DWORD n = 0;
        if (ReadFile(_from, buffer, static_cast<DWORD>(size), &n, &o)) return n;
        if (GetLastError() != ERROR_IO_PENDING) return 0;
        HANDLE waits[2] = {_readDone, _stop};
        // If both events are set, the lower index wins and the finished read is returned.
        // Otherwise the read is cancelled and its end awaited, because the system could still
        // write to o, which is gone once this call returns, and to the caller's buffer.
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
            CancelIoEx(_from, &o);
            GetOverlappedResult(_from, &o, &n, TRUE);
            return 0;
        }
        // Fails when the browser has closed its end, which the caller sees as 0.
        if (!GetOverlappedResult(_from, &o, &n, FALSE)) return 0;
        return n;
    }
    void writeAll(std::string_view bytes) override {
        while (!bytes.empty()) {
            if (WaitForSingleObject(_stop, 0) == WAIT_OBJECT_0) throw ProcessError("the browser's pipe is closed");
            OVERLAPPED o{};
            o.hEvent = _writeDone;
            ResetEvent(_writeDone);
            DWORD n = 0;
            // At most 1 MiB goes out per round: 2.5 MiB takes three writes of 1, 1 and 0.5 MiB
            // when each completes in full, with the stop event checked before each.
            DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
            if (!WriteFile(_to, bytes.data(), chunk, &n, &o)) {
                if (GetLastError() != ERROR_IO_PENDING) throw ProcessError("writing to the browser failed");
                HANDLE waits[2] = {_writeDone, _stop};
                if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                    CancelIoEx(_to, &o);
                    GetOverlappedResult(_to, &o, &n, TRUE);
                    throw ProcessError("the browser's pipe is closed");
                }
                if (!GetOverlappedResult(_to, &o, &n, FALSE)) throw ProcessError("writing to the browser failed");
            }
            bytes.remove_prefix(n);
        }
    }
    // The event is manual-reset and is never reset, so calls made later find it set too.
    void stop() override { SetEvent(_stop); }

private:
    HANDLE _to, _from, _stop, _readDone, _writeDone;
};

// The C runtime's block of inherited descriptors (STARTUPINFO lpReserved2):
// their count, one flag byte each, then one handle each. 0-2 are the null
// device, 3 the browser's command pipe, 4 its reply pipe.
std::vector<unsigned char> inheritedDescriptors(HANDLE nul, HANDLE commands, HANDLE replies) {
    constexpr unsigned char kOpen = 0x01, kPipe = 0x08, kDevice = 0x40;
    const int count = 5;
    HANDLE handles[count] = {nul, nul, nul, commands, replies};
    unsigned char flags[count] = {kOpen | kDevice, kOpen | kDevice, kOpen | kDevice, kOpen | kPipe, kOpen | kPipe};
    // The parts lie back to back: with 8-byte handles 4 + 5 + 40 = 49 bytes. The handles then
    // start at offset 9, unaligned, which memcpy allows.
    std::vector<unsigned char> block(sizeof(int) + count + count * sizeof(HANDLE));
    std::memcpy(block.data(), &count, sizeof(int));
    std::memcpy(block.data() + sizeof(int), flags, count);
    std::memcpy(block.data() + sizeof(int) + count, handles, count * sizeof(HANDLE));
    return block;
}

}  // namespace

std::unique_ptr<BrowserProcess> BrowserProcess::start(const std::string& program,
                                                      const std::vector<std::string>& arguments, bool minimized,
                                                      std::unique_ptr<DevToolsPipe>* pipe) {
    std::wstring commandLine = widen(buildWindowsCommandLine(program, arguments));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    PipePair commands, replies;
    auto closePipes = [&] {
        for (HANDLE h : {commands.ours, commands.browsers, replies.ours, replies.browsers})
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    };
    std::vector<unsigned char> descriptors;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(minimized ? SW_SHOWMINNOACTIVE : SW_SHOWNORMAL);
    if (nul != INVALID_HANDLE_VALUE) {
        si.dwFlags |= STARTF_USESTDHANDLES;
        si.hStdInput = si.hStdOutput = si.hStdError = nul;
    }
    if (pipe) {
        try {
            commands = makePipe(true);
            replies = makePipe(false);
        } catch (...) {
            closePipes();
            if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
            throw;
        }
        descriptors = inheritedDescriptors(nul, commands.browsers, replies.browsers);
        si.cbReserved2 = static_cast<WORD>(descriptors.size());
        si.lpReserved2 = descriptors.data();
    }
    // The browser inherits these handles and no other (an inheritable
    // handle that another thread of this program opened meanwhile stays
    // here).
    std::vector<HANDLE> inherited;
    if (nul != INVALID_HANDLE_VALUE) inherited.push_back(nul);
    if (pipe) {
        inherited.push_back(commands.browsers);
        inherited.push_back(replies.browsers);
    }
    STARTUPINFOEXW six{};
    six.StartupInfo = si;
    six.StartupInfo.cb = sizeof six;
    std::vector<unsigned char> attributeList;
    if (!inherited.empty()) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributeList.resize(size);
        six.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeList.data());
        if (!InitializeProcThreadAttributeList(six.lpAttributeList, 1, 0, &size) ||
            !UpdateProcThreadAttribute(six.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                       inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
            const DWORD failed = GetLastError();
            if (!attributeList.empty() && six.lpAttributeList) DeleteProcThreadAttributeList(six.lpAttributeList);
            closePipes();
            if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
            throw ProcessError("cannot limit the handles " + program + " inherits: error " + std::to_string(failed));
        }
    }
    PROCESS_INFORMATION pi{};
    std::wstring programW = widen(program);
    BOOL ok = CreateProcessW(programW.c_str(), commandLine.data(), nullptr, nullptr, !inherited.empty(),
                             CREATE_NO_WINDOW | (inherited.empty() ? 0 : EXTENDED_STARTUPINFO_PRESENT), nullptr,
                             nullptr, inherited.empty() ? &si : &six.StartupInfo, &pi);
    DWORD error = GetLastError();
    if (!inherited.empty()) DeleteProcThreadAttributeList(six.lpAttributeList);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (commands.browsers != INVALID_HANDLE_VALUE) CloseHandle(std::exchange(commands.browsers, INVALID_HANDLE_VALUE));
    if (replies.browsers != INVALID_HANDLE_VALUE) CloseHandle(std::exchange(replies.browsers, INVALID_HANDLE_VALUE));
    if (!ok) {
        closePipes();
        throw ProcessError("cannot start " + program + ": error " + std::to_string(error));
    }
    CloseHandle(pi.hThread);
    if (pipe) *pipe = std::make_unique<PipeEnds>(commands.ours, replies.ours);
    auto impl = std::make_unique<Impl>();
    impl->process = pi.hProcess;
    impl->id = pi.dwProcessId;
    return std::unique_ptr<BrowserProcess>(new BrowserProcess(std::move(impl)));
}

void BrowserProcess::terminate() {
    if (running()) {
        TerminateProcess(_impl->process, 1);
        // TerminateProcess can return before the process has ended, so this waits for it, 5
        // seconds at most.
        WaitForSingleObject(_impl->process, 5000);
    }
}

BrowserProcess::BrowserProcess(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
// Closing the handle does not end the browser.
BrowserProcess::~BrowserProcess() {
    if (_impl->process) CloseHandle(_impl->process);
}

bool BrowserProcess::running() {
    // A wait of 0 ms only asks: the handle is signalled once the process has exited, and until
    // then the wait times out.
    return _impl->process && WaitForSingleObject(_impl->process, 0) == WAIT_TIMEOUT;
}

long BrowserProcess::id() const { return static_cast<long>(_impl->id); }

}  // namespace quelvar::platform
