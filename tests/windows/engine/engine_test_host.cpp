// A small host for the UI engine, driven by suite.sh through files in a
// control folder:
//   engine_test_host.exe <control folder> <idle seconds> [LOCALAPPDATA] [module]
// It creates a top-level window, the engine's view controller and parents
// the view, then steps through:
//   1. waits for the next-frame callback, lets the frames settle, saves the
//      next frame as the output drew it to "frame.bmp" and writes "ready"
//      (view rectangle on screen, frames so far, system font bytes opened);
//   2. waits for "go-idle" (the suite has taken its screenshot), meanwhile
//      answering the suite's requests: "count.NAME" is answered with
//      "NAME.frames" (the frames drawn so far), "capture.NAME" with the next
//      frame as the output drew it in "NAME.bmp"; then counts the
//      frames drawn and the CPU time used over the idle seconds, writes "idle";
//   3. waits for "go-checks" (the suite has clicked); when the control folder
//      holds "uia-checks.txt", first runs its steps as an in-process UI
//      Automation client (uia_walk.h; each walk is appended to "uia-walk.txt")
//      and checks that 2 s with the client holding the tree draw no frame;
//      then checks that input,
//      a forced redraw, a font reload and a second next-frame callback each
//      draw, that the top-level hook passes ordinary messages on, that the
//      DPI query answers, that WM_DPICHANGED rescales text and style and,
//      on Direct3D 11, that a lost device is made anew with the same frame
//      and that a hidden window draws no frames while they are wanted;
//   4. releases the controller (then a UI Automation client's providers
//      answer "not available"), destroys its window and writes "released".
// Every check prints "ok: ..." or "FAIL: ..."; the exit code is the number of
// failures.
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <vector>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>

#include "quelvar_engine.h"
#include "quelvar_engine_debug.h"
#include "uia_api.h"
#include "uia_walk.h"

namespace {

std::wstring g_control;
int g_idleSeconds = 3;
HWND g_window = nullptr;
QuelvarViewControllerRef g_controller = nullptr;
int g_failures = 0;
int g_nextFrameCalls = 0;
bool g_appModule = true;   // the application module (not a test module): its style is checked
bool g_d3d11 = false;      // the Direct3D 11 output: device loss and occlusion are checked
UINT g_startDpi = 96;
std::unique_ptr<UiaWalk> g_walk;        // the in-process UI Automation client
std::vector<std::string> g_uiaSteps;
size_t g_uiaNext = 0;
int g_walks = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++g_failures;
}

// Empty when the two BMP files hold the same picture (a pixel may differ by
// 2 per channel); otherwise what differs.
std::string compareBmp(const std::wstring& a, const std::wstring& b) {
    auto load = [](const std::wstring& path) {
        std::ifstream in(std::filesystem::path(path), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string x = load(a), y = load(b);
    if (x.size() < 54 || y.size() < 54) return "a frame was not saved";
    if (x.size() != y.size() || x.compare(0, 54, y, 0, 54) != 0) return "the frames differ in size";
    size_t differing = 0;
    for (size_t i = 54; i + 3 < x.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int((unsigned char)x[i + c]) - int((unsigned char)y[i + c])) > 2) {
                ++differing;
                break;
            }
    return differing == 0 ? std::string() : std::to_string(differing) + " pixels differ";
}

void writeControl(const wchar_t* name, const std::string& text) {
    std::wstring tmp = g_control + L"\\" + name + L".tmp";
    std::wstring path = g_control + L"\\" + name;
    {
        std::ofstream out(std::filesystem::path(tmp), std::ios::binary | std::ios::trunc);
        out << text;
    }
    MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

bool controlExists(const wchar_t* name) {
    return GetFileAttributesW((g_control + L"\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

unsigned long long frames() { return QuelvarEngineDebugFrameCount(g_controller); }

unsigned long long cpuMs() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ticks = [](FILETIME f) { return (ULONGLONG(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    return (ticks(kernel) + ticks(user)) / 10000;
}

void onNextFrame(void*) { ++g_nextFrameCalls; }

// The suite's requests while it drives the pages: "count.NAME" and
// "capture.NAME" files in the control folder, each answered once.
void answerRequests() {
    for (const std::wstring kind : {L"count.", L"capture."}) {
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW((g_control + L"\\" + kind + L"*").c_str(), &found);
        if (h == INVALID_HANDLE_VALUE) continue;
        do {
            const std::wstring file = found.cFileName;
            const std::wstring name = file.substr(kind.size());
            DeleteFileW((g_control + L"\\" + file).c_str());
            if (kind == L"count.") {
                const std::string text = "frames " + std::to_string(frames()) + "\n";
                writeControl((name + L".frames").c_str(), text);
            } else {
                QuelvarEngineDebugCaptureNextFrame(g_controller, (g_control + L"\\" + name + L".bmp").c_str());
            }
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
}

void appendControl(const wchar_t* name, const std::string& text) {
    std::ofstream out(std::filesystem::path(g_control + L"\\" + name), std::ios::binary | std::ios::app);
    out << text;
}

std::vector<std::string> readLines(const wchar_t* name) {
    std::ifstream in(std::filesystem::path(g_control + L"\\" + name), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
    return lines;
}

// What an MSAA client gets for the view in this process (Wine's oleacc).
void probeMsaa() {
    IAccessible* acc = nullptr;
    const HRESULT hr = AccessibleObjectFromWindow(QuelvarViewControllerGetView(g_controller), DWORD(OBJID_CLIENT),
                                                  IID_IAccessible, reinterpret_cast<void**>(&acc));
    if (FAILED(hr) || !acc) {
        std::printf("info: MSAA: AccessibleObjectFromWindow answered 0x%08lX\n", (unsigned long)hr);
        return;
    }
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    acc->get_accName(self, &name);
    long children = -1;
    acc->get_accChildCount(&children);
    VARIANT role;
    VariantInit(&role);
    acc->get_accRole(self, &role);
    std::printf("info: MSAA: the view's client object: name \"%ls\", role %ld, %ld children\n", name ? name : L"",
                role.vt == VT_I4 ? role.lVal : -1L, children);
    SysFreeString(name);
    acc->Release();
}

// The script, advanced by a 50 ms timer of the top-level window.
enum class Step {
    firstFrame, settle, capture, waitIdle, idle, waitChecks, uiaStart, uiaWaitFrame, uiaRun, uiaSettle, uiaIdle, input, force, fonts, resize, nextFrame,
    dpiChanged, dpiBack, beforeLoss, afterLoss, occluded, release, done
};
Step g_step = Step::firstFrame;
DWORD g_stepAt = 0;
unsigned long long g_mark = 0;
unsigned long long g_cpuMark = 0;

void go(Step s, unsigned long long mark = 0) {
    g_step = s;
    g_stepAt = GetTickCount();
    g_mark = mark;
}

DWORD elapsed() { return GetTickCount() - g_stepAt; }

void advance() {
    switch (g_step) {
    case Step::firstFrame:
        if (g_nextFrameCalls > 0) {
            check(true, "the next-frame callback came after the first frame");
            check(QuelvarEngineDebugHasApp(g_controller), "the module handed the engine its UI");
            go(Step::settle);
        } else if (elapsed() > 30000) {
            check(false, "the next-frame callback came after the first frame (none in 30 s)");
            go(Step::release);
        }
        break;
    case Step::settle:
        if (elapsed() > 1500) {
            QuelvarEngineDebugCaptureNextFrame(g_controller, (g_control + L"\\frame.bmp").c_str());
            go(Step::capture);
        }
        break;
    case Step::capture:
        if (controlExists(L"frame.bmp") || elapsed() > 10000) {
            check(controlExists(L"frame.bmp"), "the output's frame was read back and saved");
            HWND view = QuelvarViewControllerGetView(g_controller);
            RECT r;
            GetClientRect(view, &r);
            POINT p{0, 0};
            ClientToScreen(view, &p);
            writeControl(L"ready", "view " + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
                                       std::to_string(r.right) + " " + std::to_string(r.bottom) + "\nframes " +
                                       std::to_string(frames()) + "\nfont_bytes " +
                                       std::to_string(QuelvarEngineDebugFallbackFontBytes(g_controller)) +
                                       "\nlines_shaped " +
                                       std::to_string(QuelvarEngineDebugLinesShaped(g_controller)) + "\n");
            go(Step::waitIdle);
        }
        break;
    case Step::waitIdle:
        answerRequests();
        if (controlExists(L"go-idle")) {
            go(Step::idle, frames());
            g_cpuMark = cpuMs();
        } else if (elapsed() > 600000) {
            check(false, "the suite asked for the idle measurement");
            go(Step::release);
        }
        break;
    case Step::idle:
        if (elapsed() >= DWORD(g_idleSeconds) * 1000) {
            unsigned long long drawn = frames() - g_mark;
            unsigned long long cpu = cpuMs() - g_cpuMark;
            writeControl(L"idle", "frames " + std::to_string(drawn) + "\ncpu_ms " + std::to_string(cpu) +
                                      "\nms " + std::to_string(elapsed()) + "\n");
            check(drawn == 0, "no frame drawn while idle for " + std::to_string(g_idleSeconds) + " s (drew " +
                                  std::to_string(drawn) + ", CPU " + std::to_string(cpu) + " ms)");
            go(Step::waitChecks);
        }
        break;
    case Step::waitChecks:
        if (controlExists(L"go-checks") && controlExists(L"uia-checks.txt") && !g_walk) {
            g_uiaSteps = readLines(L"uia-checks.txt");
            go(Step::uiaStart);
        } else if (controlExists(L"go-checks")) {
            // Input: a mouse move over the view.
            PostMessageW(QuelvarViewControllerGetView(g_controller), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
            go(Step::input, frames());
        } else if (elapsed() > 120000) {
            check(false, "the suite asked for the remaining checks");
            go(Step::release);
        }
        break;
    case Step::uiaStart: {
        // What a client in another process sends first: the view answers it
        // through UI Automation (the answer is an object reference for the
        // asking process, not an interface usable here).
        const LRESULT answer = SendMessageW(QuelvarViewControllerGetView(g_controller), WM_GETOBJECT, 0,
                                            LPARAM(UiaRootObjectId));
        check(answer != 0, "the view answers WM_GETOBJECT for UiaRootObjectId");
        IUnknown* root = QuelvarEngineDebugAccessRoot(g_controller);
        check(root != nullptr, "the view hands out its UI Automation root provider");
        g_walk = std::make_unique<UiaWalk>(root);
        check(g_walk->valid(), "the root is a fragment root");
        probeMsaa();
        // The tree comes with the next frame.
        g_nextFrameCalls = 0;
        QuelvarViewControllerSetNextFrameCallback(g_controller, onNextFrame, nullptr);
        go(Step::uiaWaitFrame);
        break;
    }
    case Step::uiaWaitFrame:
        if (g_nextFrameCalls > 0 || elapsed() > 5000) {
            if (g_nextFrameCalls == 0) check(false, "a frame followed the client's request");
            go(Step::uiaRun);
        }
        break;
    case Step::uiaRun: {
        if (g_uiaNext >= g_uiaSteps.size() || !g_walk->valid()) {
            go(Step::uiaSettle, frames());
            break;
        }
        const std::string step = g_uiaSteps[g_uiaNext];
        const UiaWalk::Result r = g_walk->run(step);
        if (!r.done && elapsed() < 5000) break;  // an expectation may come true with a later frame
        ++g_uiaNext;
        const std::string verb = step.substr(0, step.find('|'));
        if (verb == "walk-or-skip" && !r.ok) {
            std::printf("info: the module publishes no accessibility tree: the UI Automation steps are skipped\n");
            g_uiaNext = g_uiaSteps.size();
            go(Step::uiaRun);
        } else if (verb == "walk" || verb == "walk-or-skip") {
            const std::string header = "--- walk " + std::to_string(++g_walks) + "\n";
            appendControl(L"uia-walk.txt", header + r.text);
            std::istringstream lines(r.text);
            size_t count = 0;
            for (std::string line; std::getline(lines, line);) {
                std::printf("uia: %s\n", line.c_str());
                ++count;
            }
            check(r.ok, "UI Automation walk " + std::to_string(g_walks) + ": " + std::to_string(count) + " controls");
            go(Step::uiaRun);
        } else if (verb.rfind("expect", 0) == 0) {
            check(r.ok, "UI Automation " + step + ": " + r.text);
            go(Step::uiaRun);
        } else {
            check(r.ok, "UI Automation " + step + ": " + r.text);
            g_nextFrameCalls = 0;
            QuelvarViewControllerSetNextFrameCallback(g_controller, onNextFrame, nullptr);
            go(Step::uiaWaitFrame);
        }
        break;
    }
    case Step::uiaSettle: {
        // What the last steps started ends first: a page's entrance, a chart
        // growing, the toast of a toggled setting (shown 1.8 s, then fading).
        // The idle time counts from 2.5 s without a frame.
        static DWORD settleStart = 0;
        if (g_mark == frames() && elapsed() >= 2500) {
            go(Step::uiaIdle, frames());
            settleStart = 0;
        } else if (g_mark != frames()) {
            if (settleStart == 0) settleStart = GetTickCount();
            if (GetTickCount() - settleStart > 15000) {
                go(Step::uiaIdle, frames());  // never settles: the idle check says so
                settleStart = 0;
            } else {
                go(Step::uiaSettle, frames());
            }
        }
        break;
    }
    case Step::uiaIdle:
        if (elapsed() >= 2000) {
            const unsigned long long drawn = frames() - g_mark;
            check(drawn == 0, "with a UI Automation client holding the tree, 2 s idle draw no frame (drew " +
                                  std::to_string(drawn) + ")");
            PostMessageW(QuelvarViewControllerGetView(g_controller), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
            go(Step::input, frames());
        }
        break;
    case Step::input:
        if (elapsed() > 500) {
            unsigned long long drawn = frames() - g_mark;
            check(drawn >= 1 && drawn <= 10, "a mouse move draws a few frames (" + std::to_string(drawn) + ", the last in " +
                                                  std::to_string(QuelvarEngineDebugLastFrameMicros(g_controller)) + " us)");
            go(Step::force, frames());
            QuelvarViewControllerForceRedraw(g_controller);
        }
        break;
    case Step::force:
        if (elapsed() > 500) {
            unsigned long long drawn = frames() - g_mark;
            check(drawn >= 1 && drawn <= 2, "a forced redraw draws a frame (" + std::to_string(drawn) + ")");
            go(Step::fonts, frames());
            QuelvarViewControllerReloadSystemFonts(g_controller);
        }
        break;
    case Step::fonts:
        if (elapsed() > 1000) {
            unsigned long long drawn = frames() - g_mark;
            check(drawn >= 1, "a font reload draws with the new atlas (" + std::to_string(drawn) + ")");
            go(Step::resize, frames());
            SetWindowPos(g_window, nullptr, 0, 0, 700, 500, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        break;
    case Step::resize:
        if (elapsed() > 500) {
            RECT r;
            GetClientRect(QuelvarViewControllerGetView(g_controller), &r);
            unsigned long long drawn = frames() - g_mark;
            check(drawn >= 1 && r.right == 700 && r.bottom == 500,
                  "a resize draws at the new size (" + std::to_string(drawn) + " frames, view " +
                      std::to_string(r.right) + "x" + std::to_string(r.bottom) + ")");
            g_nextFrameCalls = 0;
            QuelvarViewControllerSetNextFrameCallback(g_controller, onNextFrame, nullptr);
            go(Step::nextFrame, frames());
        }
        break;
    case Step::nextFrame:
        if (elapsed() > 500) {
            check(g_nextFrameCalls == 1, "a second next-frame callback is called once, with a frame of its own (" +
                                             std::to_string(g_nextFrameCalls) + " calls, " +
                                             std::to_string(frames() - g_mark) + " frames)");
            LRESULT result = 12345;
            bool handled = QuelvarViewControllerHandleTopLevelWindowProc(g_controller, g_window, WM_NULL, 0, 0, &result);
            check(!handled && result == 12345, "the top-level hook passes ordinary messages on");
            UINT dpi = QuelvarDesktopGetDpiForMonitor(MonitorFromWindow(g_window, MONITOR_DEFAULTTONEAREST));
            check(dpi >= 96 && dpi <= 480, "the monitor DPI query answers (" + std::to_string(dpi) + ")");
            check(QuelvarDesktopGetDpiForMonitor(nullptr) == 96, "no monitor gives 96 DPI");
            g_startDpi = dpi;
            if (g_appModule) {
                // The window moved to a monitor at 150 %: text and style follow.
                RECT suggested{0, 0, 900, 640};
                SendMessageW(g_window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
                go(Step::dpiChanged, frames());
            } else {
                go(g_d3d11 ? Step::beforeLoss : Step::release);
            }
        }
        break;
    case Step::dpiChanged:
    case Step::dpiBack:
        if (elapsed() > 700) {
            const bool there = g_step == Step::dpiChanged;
            const float want = there ? 1.5f : float(g_startDpi) / 96.0f;
            float scale = 0, scrollbar = 0;
            QuelvarEngineDebugScale(g_controller, &scale, &scrollbar);
            check(frames() > g_mark && scale == want && scrollbar == float(int(10 * want)),
                  std::string(there ? "WM_DPICHANGED to 144 DPI" : "WM_DPICHANGED back") + " draws at scale " +
                      std::to_string(scale) + " with a " + std::to_string(scrollbar) + " px scrollbar");
            if (there) {
                RECT suggested{0, 0, 900, 640};
                SendMessageW(g_window, WM_DPICHANGED, MAKEWPARAM(g_startDpi, g_startDpi),
                             reinterpret_cast<LPARAM>(&suggested));
                go(Step::dpiBack, frames());
            } else {
                go(g_d3d11 ? Step::beforeLoss : Step::release);
            }
        }
        break;
    case Step::beforeLoss:
        // The frame as drawn before the device goes.
        if (g_mark == 0) {
            DeleteFileW((g_control + L"\\before-loss.bmp").c_str());
            QuelvarEngineDebugCaptureNextFrame(g_controller, (g_control + L"\\before-loss.bmp").c_str());
            g_mark = 1;
        } else if (controlExists(L"before-loss.bmp") || elapsed() > 5000) {
            // The next Present reports the device removed (as after a driver
            // update or a GPU reset): the frame must come back from a new device.
            const int removed = int(0x887A0005u);
            QuelvarEngineDebugFakePresentResults(g_controller, &removed, 1);
            QuelvarEngineDebugCaptureNextFrame(g_controller, (g_control + L"\\after-loss.bmp").c_str());
            go(Step::afterLoss);
        }
        break;
    case Step::afterLoss:
        if (controlExists(L"after-loss.bmp") || elapsed() > 5000) {
            const unsigned resets = QuelvarEngineDebugDeviceResets(g_controller);
            check(resets == 1, "a lost device is made anew (" + std::to_string(resets) + " reset)");
            const std::string same = compareBmp(g_control + L"\\before-loss.bmp", g_control + L"\\after-loss.bmp");
            check(same.empty(), "the frame drawn on the new device matches the one before the loss" +
                                    (same.empty() ? std::string() : ": " + same));
            // Then the window is hidden for a while: frames wanted meanwhile
            // are not drawn, only tested for twice a second.
            const int occluded[] = {0x087A0001, 0x087A0001, 0x087A0001, 0x087A0001, 0x087A0001, 0x087A0001};
            QuelvarEngineDebugFakePresentResults(g_controller, occluded, 6);
            QuelvarViewControllerForceRedraw(g_controller);
            go(Step::occluded, frames());
        }
        break;
    case Step::occluded:
        if (elapsed() < 1200) {
            QuelvarViewControllerForceRedraw(g_controller);  // a frame wanted at every tick
        } else {
            const unsigned long long drawn = frames() - g_mark;
            check(drawn == 1, "a hidden window draws no frames while they are wanted (" + std::to_string(drawn) +
                                  " drawn in 1.2 s: the one that found it hidden)");
            go(Step::release);
        }
        break;
    case Step::release: {
        unsigned long long total = frames();
        QuelvarViewControllerRef c = g_controller;
        g_controller = nullptr;
        QuelvarViewControllerDestroy(c);
        QuelvarViewControllerDestroy(nullptr);  // tolerated
        check(true, "the controller was released (" + std::to_string(total) + " frames in all)");
        if (g_walk) {
            // A client that still holds providers after the view is gone.
            std::string answers;
            const bool gone = g_walk->callsAfterRelease(&answers);
            check(gone, "providers held past the release answer UIA_E_ELEMENTNOTAVAILABLE (" + answers + ")");
            g_walk.reset();
        }
        writeControl(L"released", "frames " + std::to_string(total) + "\n");
        go(Step::done);
        DestroyWindow(g_window);
        break;
    }
    case Step::done:
        break;
    }
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (g_controller) {
        LRESULT result = 0;
        if (QuelvarViewControllerHandleTopLevelWindowProc(g_controller, hwnd, msg, wp, lp, &result)) return result;
    }
    switch (msg) {
    case WM_TIMER:
        advance();
        return 0;
    case WM_SIZE:
        if (g_controller)
            MoveWindow(QuelvarViewControllerGetView(g_controller), 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
        return 0;
    case WM_DESTROY:
        if (g_controller) {
            QuelvarViewControllerDestroy(g_controller);
            g_controller = nullptr;
        }
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::printf("usage: engine_test_host <control folder> [idle seconds] [LOCALAPPDATA]\n");
        return 2;
    }
    g_control = argv[1];
    if (argc > 2) g_idleSeconds = _wtoi(argv[2]);
    if (argc > 3) {  // settings and the history both in the given folder
        SetEnvironmentVariableW(L"LOCALAPPDATA", argv[3]);
        SetEnvironmentVariableW(L"APPDATA", argv[3]);
    }
    const std::wstring modulePath = argc > 4 ? argv[4] : L"data\\app.so";
    g_appModule = argc <= 4;
    wchar_t renderer[16] = {};
    g_d3d11 = GetEnvironmentVariableW(L"QUELVAR_ENGINE_RENDERER", renderer, 16) > 0 && std::wstring(renderer) == L"d3d11";

    // The engine's paths are relative to the program's folder, as in Quelvar.exe.
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder(exe, n);
    folder = folder.substr(0, folder.find_last_of(L"\\/"));
    SetCurrentDirectoryW(folder.c_str());

    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"QuelvarEngineTestHost";
    RegisterClassExW(&wc);
    const int width = 900, height = 640;
    g_window = CreateWindowExW(0, wc.lpszClassName, L"Engine test host", WS_POPUP | WS_CLIPCHILDREN, 0, 0, width,
                               height, nullptr, nullptr, instance, nullptr);
    check(g_window != nullptr, "the top-level window was created");
    if (!g_window) return 1;

    const char* args[] = {"--engine-test"};
    QuelvarEngineProject project{};
    project.struct_size = sizeof(project);
    project.assets_path = L"data\\velaro_assets";
    project.icu_data_path = L"data\\icudtl.dat";
    project.module_path = modulePath.c_str();
    project.argc = 1;
    project.argv = args;
    g_controller = QuelvarViewControllerCreate(width, height, &project);
    check(g_controller != nullptr, "the view controller was created");
    HWND view = g_controller ? QuelvarViewControllerGetView(g_controller) : nullptr;
    check(view != nullptr, "the controller has a view window");
    if (!view) return 1;

    SetParent(view, g_window);
    MoveWindow(view, 0, 0, width, height, TRUE);
    QuelvarViewControllerSetNextFrameCallback(g_controller, onNextFrame, nullptr);
    QuelvarViewControllerForceRedraw(g_controller);
    ShowWindow(g_window, SW_SHOWNORMAL);
    SetFocus(view);
    SetTimer(g_window, 1, 50, nullptr);
    go(Step::firstFrame);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    std::printf("engine_test_host: %d failure(s)\n", g_failures);
    return g_failures;
}
