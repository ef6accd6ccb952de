#pragma once
// The application module as the engine holds it: loading data\app.so and
// calling its entry with the table of engine services, and the app the
// module hands back (draw, dispose, the fonts it wants).
#include <windows.h>

#include <string>
#include <vector>

#include "quelvar_module_api.h"

namespace quelvar::engine {

class ModuleHost {
public:
    // What the services in the table do on the engine's side.
    class Engine {
    public:
        virtual ~Engine() = default;
        virtual void requestFrame() = 0;
        virtual float dpiScale() = 0;
        virtual void* font(int weight, float size) = 0;
        virtual void setClearColor(unsigned int argb) = 0;
        virtual float drawText(void* drawList, void* font, float sizePx, float x, float y, unsigned color,
                               const char* begin, const char* end, float boxWidth) = 0;
        virtual void measureText(void* font, float sizePx, const char* begin, const char* end, float* width,
                                 float* height) = 0;
        virtual const char* wrapText(void* font, float sizePx, const char* begin, const char* end, float width) = 0;
        // The module handed over its app (fonts to build, a first frame).
        virtual void appChanged() = 0;
        // The accessibility tree (uia_provider.h).
        virtual bool accessListening() = 0;
        virtual void accessPublish(const QuelvarAccessNode* nodes, int count) = 0;
    };

    ModuleHost(Engine& engine, HWND view, std::wstring assetsPath, int argc, const char** argv);
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    // Loads the module and runs its entry (failures are logged; the view then
    // stays empty). The library is never unloaded: its threads and handlers
    // may outlive the view.
    void load(const wchar_t* modulePath);

    bool hasApp() const { return _hasApp; }
    const std::vector<QuelvarFontRequest>& fontRequests() const { return _fontRequests; }
    // One frame of the module's ImGui calls.
    void draw();
    // The engine shuts down: the module releases what it holds, once.
    void dispose();
    // A UI Automation client's request for a control of the published tree;
    // false when the module has no such control or takes no requests.
    bool accessAction(unsigned id, int action, const char* text);

private:
    void setApp(const QuelvarModuleApp* app);

    static ModuleHost* self(void* engine) { return static_cast<ModuleHost*>(engine); }

    Engine& _engine;
    std::wstring _assetsPath;
    std::vector<std::string> _args;
    std::vector<const char*> _argv;
    QuelvarEngineServices _services{};
    QuelvarModuleApp _app{};
    bool _hasApp = false;
    std::vector<QuelvarFontRequest> _fontRequests;
};

// The full form of a path (relative paths from the current folder).
std::wstring fullPath(const wchar_t* path);

}  // namespace quelvar::engine
