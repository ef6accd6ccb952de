#include <windows.h>
#include <objbase.h>

#include <memory>
#include <mutex>

#include "platform/file_dialogs.h"
#include "platform/files.h"
#include "status_text.h"
#include "wide_text.h"

// The common item dialogs, declared here from their documented interfaces:
// only the methods up to the last one called, in vtable order.
namespace quelvar::platform {

namespace com {

// COM calls go by position in the vtable, so the order and signatures below are what must match
// the system; the names are free. Each interface starts with these three slots.
struct Unknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(const GUID& iid, void** out) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
};

enum : DWORD {
    kSigdnFileSysPath = 0x80058000,
};

struct ShellItem : Unknown {
    virtual HRESULT STDMETHODCALLTYPE BindToHandler(void* bindContext, const GUID& handler, const GUID& iid,
                                                    void** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParent(ShellItem** parent) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDisplayName(DWORD sigdnName, wchar_t** name) = 0;
};

// Only GetCount and GetItemAt are called; the methods before them hold their slots.
struct ShellItemArray : Unknown {
    virtual HRESULT STDMETHODCALLTYPE BindToHandler(void* bindContext, const GUID& handler, const GUID& iid,
                                                    void** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropertyStore(int flags, const GUID& iid, void** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropertyDescriptionList(const void* keyType, const GUID& iid,
                                                                 void** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAttributes(int attribFlags, ULONG mask, ULONG* attributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetItemAt(DWORD index, ShellItem** item) = 0;
};

// Borrows both strings, so their owners must outlive the SetFileTypes call.
struct FilterSpec {
    const wchar_t* name;
    const wchar_t* pattern;
};

enum : DWORD {
    kFosOverwritePrompt = 0x00000002,
    // Keeps the process's current directory as it was, wherever the user browses.
    kFosNoChangeDir = 0x00000008,
    kFosForceFileSystem = 0x00000040,
    kFosPathMustExist = 0x00000800,
    kFosFileMustExist = 0x00001000,
};

struct ModalWindow : Unknown {
    virtual HRESULT STDMETHODCALLTYPE Show(HWND owner) = 0;
};

// The save dialog is used through this interface alone; the open dialog adds its own methods after
// it.
struct FileDialog : ModalWindow {
    virtual HRESULT STDMETHODCALLTYPE SetFileTypes(UINT count, const FilterSpec* specs) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFileTypeIndex(UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFileTypeIndex(UINT* index) = 0;
    virtual HRESULT STDMETHODCALLTYPE Advise(void* events, DWORD* cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOptions(DWORD options) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOptions(DWORD* options) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefaultFolder(ShellItem* folder) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFolder(ShellItem* folder) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFolder(ShellItem** folder) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentSelection(ShellItem** item) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFileName(const wchar_t* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFileName(wchar_t** name) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTitle(const wchar_t* title) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOkButtonLabel(const wchar_t* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFileNameLabel(const wchar_t* label) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResult(ShellItem** item) = 0;
};

struct FileOpenDialog : FileDialog {
    // Methods of the base that follow GetResult, then the open dialog's own.
    virtual HRESULT STDMETHODCALLTYPE AddPlace(ShellItem* item, int where) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefaultExtension(const wchar_t* extension) = 0;
    virtual HRESULT STDMETHODCALLTYPE Close(HRESULT result) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetClientGuid(const GUID& guid) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearClientData() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFilter(void* filter) = 0;
    // Fills an array of items, where GetResult gives a single one.
    virtual HRESULT STDMETHODCALLTYPE GetResults(ShellItemArray** items) = 0;
};

// {DC1C5A9C-E88A-4DDE-A5A1-60F82A20AEF7}
constexpr GUID kClsidFileOpenDialog = {0xdc1c5a9c, 0xe88a, 0x4dde, {0xa5, 0xa1, 0x60, 0xf8, 0x2a, 0x20, 0xae, 0xf7}};
// {C0B4E2F3-BA21-4773-8DBA-335EC946EB8B}
constexpr GUID kClsidFileSaveDialog = {0xc0b4e2f3, 0xba21, 0x4773, {0x8d, 0xba, 0x33, 0x5e, 0xc9, 0x46, 0xeb, 0x8b}};
// IFileOpenDialog {D57C7288-D4AD-4768-BE02-9D969532D960}
constexpr GUID kIidFileOpenDialog = {0xd57c7288, 0xd4ad, 0x4768, {0xbe, 0x02, 0x9d, 0x96, 0x95, 0x32, 0xd9, 0x60}};
// IFileDialog {42F85136-DB7E-439C-85F1-E4075D135FC8}: the save dialog is
// driven through its base interface only.
constexpr GUID kIidFileDialog = {0x42f85136, 0xdb7e, 0x439c, {0x85, 0xf1, 0xe4, 0x07, 0x5d, 0x13, 0x5f, 0xc8}};

// The low word 0x04C7 is 1223, ERROR_CANCELLED. It counts as a failure code, so Show's result is
// compared with it before check could throw.
constexpr HRESULT kCancelled = HRESULT(0x800704C7);  // HRESULT_FROM_WIN32(ERROR_CANCELLED)

// Takes over the reference that a call returns, without an AddRef, and releases it when the scope
// ends, also on a throw. Keep it uncopied: a copy would release the same reference again.
template <typename T>
struct Ref {
    T* p = nullptr;
    ~Ref() {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
    // For CoCreateInstance, which returns the interface as void**; calls with typed out parameters
    // get &p.
    void** out() { return reinterpret_cast<void**>(&p); }
};

}  // namespace com

namespace {

// Names the failing call and its HRESULT, so the rejected task tells which step went wrong.
class DialogError : public std::runtime_error {
public:
    DialogError(const char* step, HRESULT hr)
        : std::runtime_error(std::string("the file dialog failed (") + step + ", " + hresultHex(hr) + ")") {}
};

void check(HRESULT hr, const char* step) {
    // FAILED looks at the sign bit, so success codes other than S_OK, such as S_FALSE, pass.
    if (FAILED(hr)) throw DialogError(step, hr);
}

std::string itemPath(com::ShellItem* item) {
    wchar_t* name = nullptr;
    check(item->GetDisplayName(com::kSigdnFileSysPath, &name), "GetDisplayName");
    std::string path = narrow(name);
    // The name was allocated by the shell with the COM allocator and has to go back to it, once
    // narrow has made the UTF-8 copy.
    CoTaskMemFree(name);
    return path;
}

// The top-level window of `owner` (the view is a child of the main window).
HWND topLevel(WindowHandle owner) {
    HWND window = reinterpret_cast<HWND>(owner);
    if (!window) return nullptr;
    // The dialog disables its owner while it is up, so the owner has to be the whole top-level
    // window, not a child in it.
    HWND root = GetAncestor(window, GA_ROOT);
    return root ? root : window;
}

// The dialogs need a single-threaded apartment on their thread. Declare it before any Ref: locals
// are destroyed in reverse, so the interfaces are released before COM is shut down.
struct ComApartment {
    HRESULT hr;
    ComApartment() : hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComApartment() {
        // S_FALSE also counts as success and needs its CoUninitialize; a failed start must not be
        // balanced.
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

// Runs on the dialog's thread. None: cancelled.
std::optional<std::string> runSaveDialog(const SaveDialogRequest& request) {
    ComApartment apartment;
    com::Ref<com::FileDialog> dialog;
    check(CoCreateInstance(com::kClsidFileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, com::kIidFileDialog,
                           dialog.out()),
          "CoCreateInstance");
    // The flags are added to the dialog's defaults; if GetOptions fails, they are added to 0.
    DWORD options = 0;
    dialog->GetOptions(&options);
    check(dialog->SetOptions(options | com::kFosOverwritePrompt | com::kFosForceFileSystem | com::kFosNoChangeDir |
                             com::kFosPathMustExist),
          "SetOptions");
    const std::wstring title = widen(request.title);
    const std::wstring name = widen(request.suggestedName);
    const DialogFilter all = dialogFilter({});
    // Named locals, because fileType keeps only pointers into them.
    const std::wstring filterName = widen(all.name), filterSpec = widen(all.pattern);
    const com::FilterSpec fileType{filterName.c_str(), filterSpec.c_str()};
    check(dialog->SetFileTypes(1, &fileType), "SetFileTypes");
    check(dialog->SetTitle(title.c_str()), "SetTitle");
    check(dialog->SetFileName(name.c_str()), "SetFileName");
    // Blocks this thread until the user answers.
    const HRESULT shown = dialog->Show(topLevel(request.owner));
    if (shown == com::kCancelled) return std::nullopt;
    check(shown, "Show");
    com::Ref<com::ShellItem> item;
    check(dialog->GetResult(&item.p), "GetResult");
    std::string path = itemPath(item.p);
    // Still on the dialog's thread, so a slow disk does not hold up the loop. A failed write
    // throws and rejects the task, though a path was chosen.
    writeFileAtomically(pathFromUtf8(path), request.bytes);
    return path;
}

// Follows the steps of runSaveDialog with the caller's extensions as filter, and only reads paths,
// not files. An empty result means cancelled.
std::vector<std::string> runOpenDialog(const OpenDialogRequest& request) {
    ComApartment apartment;
    com::Ref<com::FileOpenDialog> dialog;
    check(CoCreateInstance(com::kClsidFileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, com::kIidFileOpenDialog,
                           dialog.out()),
          "CoCreateInstance");
    DWORD options = 0;
    dialog->GetOptions(&options);
    check(dialog->SetOptions(options | com::kFosForceFileSystem | com::kFosNoChangeDir | com::kFosPathMustExist |
                             com::kFosFileMustExist),
          "SetOptions");
    const std::wstring title = widen(request.title);
    const DialogFilter filter = dialogFilter(request.extensions);
    const std::wstring filterName = widen(filter.name), filterSpec = widen(filter.pattern);
    const com::FilterSpec fileType{filterName.c_str(), filterSpec.c_str()};
    check(dialog->SetFileTypes(1, &fileType), "SetFileTypes");
    check(dialog->SetTitle(title.c_str()), "SetTitle");
    const HRESULT shown = dialog->Show(topLevel(request.owner));
    if (shown == com::kCancelled) return {};
    check(shown, "Show");
    com::Ref<com::ShellItemArray> items;
    check(dialog->GetResults(&items.p), "GetResults");
    DWORD count = 0;
    check(items->GetCount(&count), "GetCount");
    std::vector<std::string> paths;
    for (DWORD i = 0; i < count; ++i) {
        // Declared inside the loop, so each item is released before the next is fetched.
        com::Ref<com::ShellItem> item;
        check(items->GetItemAt(i, &item.p), "GetItemAt");
        paths.push_back(itemPath(item.p));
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
    // Guards the fields below, shared by the dialog's thread and the loop's timer.
    std::mutex mutex;
    // Until this is true, an empty value and a null error say nothing about the outcome.
    bool answered = false;
    std::optional<R> value;
    std::exception_ptr error;
};

// Carries everything through the thread's single pointer parameter. startDialog owns it until
// CreateThread succeeds; from then on the thread deletes it.
template <typename R>
struct DialogRun {
    std::shared_ptr<DialogAnswer<R>> answer;
    std::function<R()> body;
    // A counted reference that keeps this code loaded; null if none was taken.
    HMODULE module = nullptr;
};

template <typename R>
DWORD WINAPI dialogThread(void* parameter) {
    // Copied out of run, which is deleted at the end of the block. The block is needed because
    // FreeLibraryAndExitThread does not return, so destructors still pending at that call would
    // never run.
    HMODULE module = nullptr;
    {
        std::unique_ptr<DialogRun<R>> run(static_cast<DialogRun<R>*>(parameter));
        module = run->module;
        // The outcome is gathered in locals first: with the mutex held during the dialog, the
        // timer would block the loop.
        std::optional<R> value;
        std::exception_ptr error;
        try {
            value = run->body();
        } catch (...) {
            // An exception must not leave a thread function, so it travels to the loop as a
            // pointer.
            error = std::current_exception();
        }
        // Declared after run, so it unlocks before run gives up its share of the answer that holds
        // the mutex.
        std::lock_guard lock(run->answer->mutex);
        run->answer->value = std::move(value);
        run->answer->error = error;
        run->answer->answered = true;
    }
    // Frees the module and ends the thread in one system call. After a plain FreeLibrary the code
    // to return to might already be unloaded.
    if (module) FreeLibraryAndExitThread(module, 0);
    return 0;
}

template <typename R>
Task<R> startDialog(Loop& loop, std::function<R()> body) {
    auto answer = std::make_shared<DialogAnswer<R>>();
    auto* run = new DialogRun<R>{answer, std::move(body)};
    // Finds the module by an address inside it and raises its reference count, which the thread
    // later gives back.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&dialogThread<R>),
                       &run->module);
    HANDLE thread = CreateThread(nullptr, 0, &dialogThread<R>, run, 0, nullptr);
    if (!thread) {
        // No thread took ownership, so the module reference and run are both released here.
        if (run->module) FreeLibrary(run->module);
        delete run;
        return failedTask<R>(std::make_exception_ptr(std::runtime_error("could not open the file dialog")));
    }
    // Closing the handle leaves the thread running; nothing waits for it.
    CloseHandle(thread);
    Completion<R> done;
    // The callback needs the timer's id, which exists only after startTimer returns, so both share
    // this slot.
    auto timer = std::make_shared<TimerId>(0);
    Loop* on = &loop;
    *timer = loop.startTimer(
        kAnswerCheckMs,
        [answer, done, timer, on]() mutable {
            std::optional<R> value;
            std::exception_ptr error;
            {
                // The lock covers only taking the result out; the task is settled after it is
                // released.
                std::lock_guard lock(answer->mutex);
                if (!answer->answered) return;
                value = std::move(answer->value);
                error = answer->error;
            }
            // The timer repeats, so it is stopped before settling; another tick would find the
            // answer still marked and settle again.
            on->cancelTimer(*timer);
            // Without an error the body has returned, so value is set. For a save it holds another
            // optional, whose none means cancelled.
            if (error) done.reject(error);
            else done.resolve(std::move(*value));
        },
        true);
    return done.task();
}

}  // namespace

Task<std::optional<std::string>> showSaveDialog(SaveDialogRequest request, Loop& loop) {
    if (auto* standIn = detail::fileDialogStandIn()) return detail::standInSave(*standIn, std::move(request));
    // The request moves into the body, so the thread works on its own strings after this call has
    // returned.
    return startDialog<std::optional<std::string>>(loop, [request = std::move(request)] {
        return runSaveDialog(request);
    });
}

Task<std::vector<std::string>> showOpenDialog(OpenDialogRequest request, Loop& loop) {
    // Checked on the calling thread before any dialog thread is started.
    if (auto* standIn = detail::fileDialogStandIn()) return detail::standInOpen(*standIn, std::move(request));
    return startDialog<std::vector<std::string>>(loop, [request = std::move(request)] {
        return runOpenDialog(request);
    });
}

}  // namespace quelvar::platform
