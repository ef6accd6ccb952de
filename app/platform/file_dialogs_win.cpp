#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <memory>
#include <mutex>

#include "platform/file_dialogs.h"
#include "platform/files.h"
#include "status_text.h"
#include "wide_text.h"

namespace quelvar::platform {

namespace {

using Microsoft::WRL::ComPtr;

class DialogError : public std::runtime_error {
public:
    DialogError(const char* step, HRESULT hr)
        : std::runtime_error(std::string("the file dialog failed (") + step + ", " + hresultHex(hr) + ")") {}
};

// Show reports a dismissed dialog with this failure code, so it must be compared before check(),
// which would turn it into a DialogError.
constexpr HRESULT kCancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);

void check(HRESULT hr, const char* step) {
    if (FAILED(hr)) throw DialogError(step, hr);
}

std::string itemPath(IShellItem* item) {
    wchar_t* name = nullptr;
    check(item->GetDisplayName(SIGDN_FILESYSPATH, &name), "GetDisplayName");
    std::string path = narrow(name);
    // The shell allocates the name with the COM task allocator, so it is freed here once narrow
    // has made its own string.
    CoTaskMemFree(name);
    return path;
}

// The top-level window of `owner` (the view is a child of the main window).
HWND topLevel(WindowHandle owner) {
    HWND window = reinterpret_cast<HWND>(owner);
    if (!window) return nullptr;
    HWND root = GetAncestor(window, GA_ROOT);
    return root ? root : window;
}

// The shell dialogs need a single-threaded apartment. CoUninitialize must balance each successful
// CoInitializeEx, S_FALSE included, which SUCCEEDED covers. Declare it before any ComPtr: it is
// then destroyed last, after the interfaces are released.
struct ComApartment {
    HRESULT hr;
    ComApartment() : hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComApartment() {
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

// Runs on the dialog's thread. None: cancelled.
std::optional<std::string> runSaveDialog(const SaveDialogRequest& request) {
    ComApartment apartment;
    ComPtr<IFileSaveDialog> dialog;
    check(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)),
          "CoCreateInstance");
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // The flags are added to the dialog's defaults. FOS_FORCEFILESYSTEM limits the choice to items
    // that have the path itemPath asks for, and FOS_NOCHANGEDIR keeps browsing from moving the
    // process's current directory.
    check(dialog->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR |
                             FOS_PATHMUSTEXIST),
          "SetOptions");
    const std::wstring title = widen(request.title);
    const std::wstring name = widen(request.suggestedName);
    const DialogFilter all = dialogFilter({});
    // COMDLG_FILTERSPEC holds bare pointers, so these strings need names that outlive the
    // SetFileTypes call.
    const std::wstring filterName = widen(all.name), filterSpec = widen(all.pattern);
    const COMDLG_FILTERSPEC fileType{filterName.c_str(), filterSpec.c_str()};
    check(dialog->SetFileTypes(1, &fileType), "SetFileTypes");
    check(dialog->SetTitle(title.c_str()), "SetTitle");
    check(dialog->SetFileName(name.c_str()), "SetFileName");
    // Blocks this thread, pumping its messages, until the user closes the dialog.
    const HRESULT shown = dialog->Show(topLevel(request.owner));
    if (shown == kCancelled) return std::nullopt;
    check(shown, "Show");
    ComPtr<IShellItem> item;
    check(dialog->GetResult(&item), "GetResult");
    std::string path = itemPath(item.Get());
    // Still on the dialog's thread, so a slow disk does not hold up the loop; an exception from
    // here rejects the task.
    writeFileAtomically(pathFromUtf8(path), request.bytes);
    return path;
}

std::vector<std::string> runOpenDialog(const OpenDialogRequest& request) {
    ComApartment apartment;
    ComPtr<IFileOpenDialog> dialog;
    check(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)),
          "CoCreateInstance");
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    check(dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR | FOS_PATHMUSTEXIST |
                             FOS_FILEMUSTEXIST),
          "SetOptions");
    const std::wstring title = widen(request.title);
    const DialogFilter filter = dialogFilter(request.extensions);
    const std::wstring filterName = widen(filter.name), filterSpec = widen(filter.pattern);
    const COMDLG_FILTERSPEC fileType{filterName.c_str(), filterSpec.c_str()};
    check(dialog->SetFileTypes(1, &fileType), "SetFileTypes");
    check(dialog->SetTitle(title.c_str()), "SetTitle");
    const HRESULT shown = dialog->Show(topLevel(request.owner));
    if (shown == kCancelled) return {};
    check(shown, "Show");
    ComPtr<IShellItemArray> items;
    check(dialog->GetResults(&items), "GetResults");
    DWORD count = 0;
    check(items->GetCount(&count), "GetCount");
    std::vector<std::string> paths;
    for (DWORD i = 0; i < count; ++i) {
        ComPtr<IShellItem> item;
        check(items->GetItemAt(i, &item), "GetItemAt");
        paths.push_back(itemPath(item.Get()));
    }
    return paths;
}

// One dialog on its own thread; the thread pins this module while it runs.
// How often the loop looks whether a dialog has been answered.
constexpr Millis kAnswerCheckMs = 50;

// What the dialog's thread hands back. The thread touches only this, never
// the loop: the loop looks at it from a timer, so a loop that goes away (the
// module released with a dialog open) leaves nothing behind that reaches it.
template <typename R>
struct DialogAnswer {
    std::mutex mutex;
    bool answered = false;
    // For a save, R is itself optional: a set value holding none means cancelled, while an unset
    // value means the body threw.
    std::optional<R> value;
    std::exception_ptr error;
};

// Passed to the thread as a raw pointer. Once CreateThread succeeds, the thread owns it and the
// module reference in it.
template <typename R>
struct DialogRun {
    std::shared_ptr<DialogAnswer<R>> answer;
    std::function<R()> body;
    HMODULE module = nullptr;
};

template <typename R>
DWORD WINAPI dialogThread(void* parameter) {
    // Kept outside the block because the run that holds it is deleted there.
    // FreeLibraryAndExitThread does not return, so locals still alive at that call would never be
    // destroyed; the inner block ends their lives first.
    HMODULE module = nullptr;
    {
        std::unique_ptr<DialogRun<R>> run(static_cast<DialogRun<R>*>(parameter));
        module = run->module;
        std::optional<R> value;
        std::exception_ptr error;
        // An exception leaving a thread procedure would end the process, so it is carried to the
        // loop instead.
        try {
            value = run->body();
        } catch (...) {
            error = std::current_exception();
        }
        // Declared after run, so the mutex is unlocked before run gives up its share of the answer
        // that contains it.
        std::lock_guard lock(run->answer->mutex);
        run->answer->value = std::move(value);
        run->answer->error = error;
        run->answer->answered = true;
    }
    if (module) FreeLibraryAndExitThread(module, 0);
    return 0;
}

template <typename R>
Task<R> startDialog(Loop& loop, std::function<R()> body) {
    auto answer = std::make_shared<DialogAnswer<R>>();
    auto* run = new DialogRun<R>{answer, std::move(body)};
    // Takes a counted reference to the module holding this code, so it stays loaded until the
    // thread exits. If the call fails, module stays null and the thread simply returns.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&dialogThread<R>),
                       &run->module);
    HANDLE thread = CreateThread(nullptr, 0, &dialogThread<R>, run, 0, nullptr);
    // No thread took over, so the module reference and the run are released here.
    if (!thread) {
        if (run->module) FreeLibrary(run->module);
        delete run;
        return failedTask<R>(std::make_exception_ptr(std::runtime_error("could not open the file dialog")));
    }
    // Gives up only the handle; the thread runs on.
    CloseHandle(thread);
    Completion<R> done;
    // The callback needs the timer's id, which is known only when startTimer returns, so both
    // share a slot that is filled in afterwards.
    auto timer = std::make_shared<TimerId>(0);
    Loop* on = &loop;
    *timer = loop.startTimer(
        kAnswerCheckMs,
        [answer, done, timer, on]() mutable {
            std::optional<R> value;
            std::exception_ptr error;
            {
                // Held only while the answer is moved out, so the task is settled without the
                // lock.
                std::lock_guard lock(answer->mutex);
                if (!answer->answered) return;
                value = std::move(answer->value);
                error = answer->error;
            }
            // `answered` stays true, so another tick would try to settle the task a second time.
            on->cancelTimer(*timer);
            if (error) done.reject(error);
            else done.resolve(std::move(*value));
        },
        true);
    return done.task();
}

}  // namespace

Task<std::optional<std::string>> showSaveDialog(SaveDialogRequest request, Loop& loop) {
    if (auto* standIn = detail::fileDialogStandIn()) return detail::standInSave(*standIn, std::move(request));
    // The closure owns the request, since the thread reads it after this function has returned.
    return startDialog<std::optional<std::string>>(loop, [request = std::move(request)] {
        return runSaveDialog(request);
    });
}

Task<std::vector<std::string>> showOpenDialog(OpenDialogRequest request, Loop& loop) {
    if (auto* standIn = detail::fileDialogStandIn()) return detail::standInOpen(*standIn, std::move(request));
    return startDialog<std::vector<std::string>>(loop, [request = std::move(request)] {
        return runOpenDialog(request);
    });
}

}  // namespace quelvar::platform
