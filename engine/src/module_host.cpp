/*
 * Fills a table of plain function pointers that lead back to the engine, loads a DLL and passes
 * the table to its entry function. The module answers through the table's set_app, which copies
 * its app here; from then on, draw, accessAction and dispose forward to the callbacks in that
 * copy. Until an app is set, and after dispose, these calls do nothing. The table holds pointers
 * into this object's own strings and arrays, so the object must stay in place for as long as the
 * module can use the table.
 */
#include "module_host.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine_internal.h"
#include "shaped_text.h"
#include "wide_text.h"

namespace quelvar::engine {

std::wstring fullPath(const wchar_t* path) {
    // Null or empty gives an empty string. When the call fails or the result needs 4096 characters
    // or more, the buffer holds no usable path and the input comes back unchanged.
    if (!path || !*path) return {};
    wchar_t buf[4096];
    DWORD n = GetFullPathNameW(path, 4096, buf, nullptr);
    if (n == 0 || n >= 4096) return path;
    return std::wstring(buf, n);
}

ModuleHost::ModuleHost(Engine& engine, HWND view, std::wstring assetsPath, int argc, const char** argv)
    : _engine(engine), _assetsPath(std::move(assetsPath)) {
    // All strings are stored before any pointer is taken: _args may move its strings while it
    // grows, which would leave earlier c_str() pointers dangling. A null argument becomes an empty
    // string, and a null argv gives no arguments.
    for (int i = 0; i < argc && argv; ++i) _args.emplace_back(argv[i] ? argv[i] : "");
    for (auto& a : _args) _argv.push_back(a.c_str());
    // A closing null as in main's argv; argc below does not count it.
    _argv.push_back(nullptr);

    _services.struct_size = sizeof(_services);
    _services.api_version = QUELVAR_MODULE_API_VERSION;
    _services.engine = this;
    _services.view = view;
    _services.assets_path = _assetsPath.c_str();
    _services.argc = int(_args.size());
    _services.argv = _argv.data();
    // These lambdas capture nothing, so they convert to plain function pointers; each finds its
    // host again through the first argument, the engine field set above.
    _services.set_app = [](void* e, const QuelvarModuleApp* a) { self(e)->setApp(a); };
    _services.request_frame = [](void* e) { self(e)->_engine.requestFrame(); };
    _services.dpi_scale = [](void* e) { return self(e)->_engine.dpiScale(); };
    _services.font = [](void* e, int weight, float size) { return self(e)->_engine.font(weight, size); };
    _services.set_clear_color = [](void* e, unsigned int argb) { self(e)->_engine.setClearColor(argb); };
    _services.draw_text = [](void* e, void* dl, void* font, float size, float x, float y, unsigned int color,
                             const char* text, const char* end, float box) {
        // A null end means the text is zero-terminated; the engine's side always gets an explicit
        // end. The same holds for the measuring, wrapping and direction services.
        return self(e)->_engine.drawText(dl, font, size, x, y, color, text, end ? end : text + std::strlen(text), box);
    };
    _services.measure_text = [](void* e, void* font, float size, const char* text, const char* end, float* w,
                                float* h) {
        self(e)->_engine.measureText(font, size, text, end ? end : text + std::strlen(text), w, h);
    };
    _services.wrap_text = [](void* e, void* font, float size, const char* text, const char* end, float width) {
        return self(e)->_engine.wrapText(font, size, text, end ? end : text + std::strlen(text), width);
    };
    _services.text_direction = [](void*, const char* text, const char* end) {
        return ShapedText::rightToLeft(text, end ? end : text + std::strlen(text)) ? 1 : 0;
    };
    _services.access_listening = [](void* e) { return self(e)->_engine.accessListening() ? 1 : 0; };
    _services.access_publish = [](void* e, const QuelvarAccessNode* nodes, int count) {
        self(e)->_engine.accessPublish(nodes, count);
    };
}

void ModuleHost::load(const wchar_t* modulePath) {
    if (!modulePath || !*modulePath) return;
    const std::wstring path = fullPath(modulePath);
    // This flag makes Windows look for the module's own DLLs in the module's folder first, and it
    // needs an absolute path, hence fullPath above.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        engineLog("[Engine] cannot load the module " + platform::narrow(path) + " (error " +
                  std::to_string(GetLastError()) + ")");
        return;
    }
    auto entry = reinterpret_cast<QuelvarModuleEntry>(
        reinterpret_cast<void*>(GetProcAddress(module, QUELVAR_MODULE_ENTRY_NAME)));
    if (!entry) {
        engineLog("[Engine] the module has no entry " QUELVAR_MODULE_ENTRY_NAME);
        return;
    }
    // A nonzero result is only logged: an app that was set during the entry stays in use.
    int rc = entry(&_services);
    if (rc != 0) engineLog("[Engine] the module's entry returned " + std::to_string(rc));
}

void ModuleHost::setApp(const QuelvarModuleApp* a) {
    // A struct that ends before the fonts field is refused, and the app set earlier, if there is
    // one, stays as it was.
    if (!a || a->struct_size < offsetof(QuelvarModuleApp, fonts)) return;
    _app = QuelvarModuleApp{};
    // Copies no more than both sides know: a shorter struct leaves the remaining fields zero, and
    // a longer one has its unknown tail ignored.
    std::memcpy(&_app, a, std::min(a->struct_size, sizeof(QuelvarModuleApp)));
    _app.struct_size = sizeof(QuelvarModuleApp);
    _fontRequests.clear();
    // Fields a module of an older layout does not have stay empty.
    auto has = [a](size_t offset, size_t size) { return a->struct_size >= offset + size; };
    // A struct that ends inside this field would have left half a pointer in the copy, so it is
    // cleared unless the whole field was there.
    if (!has(offsetof(QuelvarModuleApp, access_action), sizeof(_app.access_action))) _app.access_action = nullptr;
    if (has(offsetof(QuelvarModuleApp, font_count), sizeof(int)) && _app.fonts && _app.font_count > 0)
        _fontRequests.assign(_app.fonts, _app.fonts + _app.font_count);
    // The requests now live in _fontRequests, so the copy keeps no pointer to the module's array.
    _app.fonts = nullptr;
    _app.font_count = 0;
    _hasApp = true;
    // Comes last, so the engine finds the new app and its font requests complete.
    _engine.appChanged();
}

void ModuleHost::draw() {
    if (_hasApp && _app.draw) _app.draw(_app.user_data);
}

bool ModuleHost::accessAction(unsigned id, int action, const char* text) {
    // access_action came with a later layout of the app: an older module's
    // copy leaves it null.
    if (!_hasApp || !_app.access_action) return false;
    return _app.access_action(_app.user_data, id, action, text) != 0;
}

void ModuleHost::dispose() {
    if (_hasApp && _app.dispose) _app.dispose(_app.user_data);
    // Makes a second dispose do nothing and stops later draws and access requests from reaching
    // the module.
    _hasApp = false;
}

}  // namespace quelvar::engine
