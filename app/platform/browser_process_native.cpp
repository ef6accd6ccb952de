/*
 * Finds a browser, spawns it with its standard streams on /dev/null, and carries DevTools bytes
 * over two pipes. start makes the pipes, gives the child one end of each as descriptors 3 and 4,
 * and wraps the other ends in a PipeEnds that the caller then owns. A third pipe inside PipeEnds
 * lets stop wake a read blocked in poll. The process object tracks the child through waitpid,
 * which also collects its exit status.
 */
#include "platform/browser_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/env.h"
#include "platform/processes.h"

extern char** environ;

namespace quelvar::platform {

// exited means the child has been collected; its pid may then go to another process, so it must
// not be signalled or waited for again.
struct BrowserProcess::Impl {
    pid_t pid = -1;
    bool exited = false;
};

// A directory can pass the X_OK test too, hence the check for a regular file.
static bool isExecutable(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

BrowserSearch findBrowser() {
    if (auto chosen = getEnv("QUELVAR_BROWSER"); chosen && !chosen->empty()) {
        if (isExecutable(*chosen)) return {*chosen, "QUELVAR_BROWSER"};
        // A chosen browser that cannot be run ends the search; the default folders are not tried
        // in its place.
        return {std::nullopt, "QUELVAR_BROWSER=" + *chosen + " is not an executable file"};
    }
    for (const char* candidate : {"/usr/bin/chromium", "/usr/lib/chromium/chromium", "/usr/bin/google-chrome",
                                  "/usr/bin/microsoft-edge"}) {
        if (isExecutable(candidate)) return {std::string(candidate), "default folder"};
    }
    return {std::nullopt, "no chromium, Chrome or Edge in /usr/bin"};
}

bool canTakeDevToolsPipe(const std::string&) { return true; }

namespace {

// A descriptor moved above the ones a child gets, close-on-exec.
int highDescriptor(int fd) {
    // The child's dup2 calls write to 3 and 4. Were replies[1] itself 3, the first of them would
    // overwrite it before it could be copied to 4; from 10 up no end can be hit.
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

class PipeEnds : public DevToolsPipe {
public:
    PipeEnds(int toBrowser, int fromBrowser) : _to(toBrowser), _from(fromBrowser) {
        int wake[2];
        if (::pipe2(wake, O_CLOEXEC) != 0) throw ProcessError("cannot make a pipe");
        _wakeRead = wake[0];
        _wakeWrite = wake[1];
    }
    ~PipeEnds() override {
        for (int fd : {_to, _from, _wakeRead, _wakeWrite})
            if (fd >= 0) ::close(fd);
    }
    std::size_t read(char* buffer, std::size_t size) override {
        for (;;) {
            if (_stopped) return 0;
            pollfd fds[2] = {{_from, POLLIN, 0}, {_wakeRead, POLLIN, 0}};
            int r = ::poll(fds, 2, -1);
            if (r < 0 && errno == EINTR) continue;
            // The wake byte is never taken out, so each later poll returns at once as well. When
            // the browser closes its end, poll wakes too and the read below gives 0.
            if (r < 0 || _stopped || (fds[1].revents & POLLIN)) return 0;
            ssize_t n = ::read(_from, buffer, size);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return n > 0 ? static_cast<std::size_t>(n) : 0;
        }
    }
    void writeAll(std::string_view bytes) override {
        while (!bytes.empty()) {
            if (_stopped) throw ProcessError("the browser's pipe is closed");
            ssize_t n = ::write(_to, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw ProcessError(std::string("writing to the browser failed: ") + std::strerror(errno));
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    void stop() override {
        if (_stopped.exchange(true)) return;
        char c = 1;
        (void)!::write(_wakeWrite, &c, 1);
    }

private:
    int _to, _from, _wakeRead = -1, _wakeWrite = -1;
    std::atomic<bool> _stopped{false};
};

}  // namespace

std::unique_ptr<BrowserProcess> BrowserProcess::start(const std::string& program,
                                                      const std::vector<std::string>& arguments, bool,
                                                      std::unique_ptr<DevToolsPipe>* pipe) {
    // The browser's ends (it reads commands on 3, writes on 4) and ours.
    int commands[2] = {-1, -1}, replies[2] = {-1, -1};
    auto closeAll = [&] {
        for (int fd : {commands[0], commands[1], replies[0], replies[1]})
            if (fd >= 0) ::close(fd);
    };
    if (pipe) {
        if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(replies, O_CLOEXEC) != 0) {
            closeAll();
            throw ProcessError("cannot make the browser's pipe");
        }
        for (int* fd : {&commands[0], &commands[1], &replies[0], &replies[1]}) *fd = highDescriptor(*fd);
        ::signal(SIGPIPE, SIG_IGN);  // a write to a browser that is gone fails instead
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (pipe) {
        // The dup2 copies lose close-on-exec, so the browser keeps 3 and 4 while the originals and
        // our ends close when it starts.
        posix_spawn_file_actions_adddup2(&actions, commands[0], 3);
        posix_spawn_file_actions_adddup2(&actions, replies[1], 4);
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        closeAll();
        throw ProcessError("cannot start " + program + ": " + std::strerror(rc));
    }
    // Our copies of the browser's ends must go: with replies[1] still open here, read would never
    // see the end of the stream after the browser exits.
    if (pipe) {
        ::close(commands[0]);
        ::close(replies[1]);
        *pipe = std::make_unique<PipeEnds>(commands[1], replies[0]);
    }
    auto impl = std::make_unique<Impl>();
    impl->pid = pid;
    return std::unique_ptr<BrowserProcess>(new BrowserProcess(std::move(impl)));
}

void BrowserProcess::terminate() {
    // running() comes first so that a child already collected is not signalled; the wait after the
    // kill keeps it from staying a zombie.
    if (running()) {
        ::kill(_impl->pid, SIGKILL);
        ::waitpid(_impl->pid, nullptr, 0);
        _impl->exited = true;
    }
}

BrowserProcess::BrowserProcess(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
// Collects the child if it has ended; one still running is left alone.
BrowserProcess::~BrowserProcess() { running(); }

bool BrowserProcess::running() {
    if (_impl->exited) return false;
    int status = 0;
    // With WNOHANG the result is 0 while the child runs. ECHILD means there is no such child left
    // to wait for, which counts as exited.
    pid_t r = ::waitpid(_impl->pid, &status, WNOHANG);
    if (r == _impl->pid || (r < 0 && errno == ECHILD)) _impl->exited = true;
    return !_impl->exited;
}

long BrowserProcess::id() const { return _impl->pid; }

}  // namespace quelvar::platform
