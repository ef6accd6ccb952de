#pragma once
// The browser process of the DevTools backend: found on this system, started
// with its standard handles on the null device (a browser keeps an inherited
// output open for as long as it runs), and watched. It is never killed from
// here: the backend closes it through the protocol.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvar::platform {

// Where the browser was looked for when none was found, for the error text.
struct BrowserSearch {
    std::optional<std::string> path;  // full path of the browser to run
    std::string detail;               // how it was chosen, or what was tried
};

// QUELVAR_BROWSER (a full path) when set; else on Windows Microsoft Edge
// (App Paths in the registry, then its default folders), then Google Chrome;
// natively Debian's chromium.
BrowserSearch findBrowser();

// This program's ends of the pipe a browser started with
// --remote-debugging-pipe speaks the DevTools protocol on: the browser reads
// commands from its descriptor 3 and writes replies and events to its
// descriptor 4 (on Windows the C runtime's inherited handles 3 and 4). No
// other process can reach it, unlike a port on loopback.
class DevToolsPipe {
public:
    virtual ~DevToolsPipe() = default;
    // Blocks until bytes come from the browser; 0 once it closed its end or
    // after stop().
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // Writes every byte to the browser; throws ProcessError when it is gone.
    virtual void writeAll(std::string_view bytes) = 0;
    // From any thread: a read waiting now or later returns 0, a write fails.
    virtual void stop() = 0;
};

// Whether `program` can be given the DevTools pipe: natively always; on
// Windows only a Windows program (an .exe). A Linux browser started from
// Wine (the tests' wrapper script) cannot inherit Windows handles.
bool canTakeDevToolsPipe(const std::string& program);

class BrowserProcess {
public:
    // Starts `program` with `arguments`; `minimized` shows its first window
    // minimised and without activation. With `pipe`, the browser also gets
    // the DevTools pipe and *pipe our ends of it. Throws ProcessError on
    // failure.
    static std::unique_ptr<BrowserProcess> start(const std::string& program,
                                                 const std::vector<std::string>& arguments, bool minimized,
                                                 std::unique_ptr<DevToolsPipe>* pipe = nullptr);
    ~BrowserProcess();
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    // False once the process has exited.
    bool running();
    // Ends the process at once: only for a browser given up on while it
    // started (a closed browser keeps its profile's last writes).
    void terminate();
    long id() const;

    struct Impl;

private:
    explicit BrowserProcess(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

}  // namespace quelvar::platform
