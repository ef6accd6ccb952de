/*
 * Joins the module to the engine through a table of functions held in file-wide state. bindEngine
 * must come first, then runApp, which stores the root view and gives the engine the callbacks for
 * drawing, shutdown and accessibility actions. From then on the engine calls in through those
 * callbacks, and the screens call out through the small wrappers below. The wrappers check the
 * table pointer, so before binding and after shutdown they fall back to plain ImGui or a neutral
 * value.
 */
#include "components/ui_host.h"

#include <cstddef>
#include <stdexcept>
#include <string>

#include "components/accessibility.h"
#include "core/debug_log.h"
#include "imgui.h"
#include "imgui_internal.h"

namespace quelvar::ui {

namespace {

// Borrowed, not copied: the table must stay valid until disposeRoot clears this pointer.
const QuelvarEngineServices* g_services = nullptr;
std::unique_ptr<RootView> g_root;
// Kept here because the app record points into this vector's storage; a local one would be gone
// once runApp returns.
std::vector<QuelvarFontRequest> g_fonts;

// Standard and other exceptions alike end here and are logged, so they do not pass into the
// engine. The root stays in place, and the next frame tries again.
void drawRoot(void*) {
    if (!g_root) return;
    // What ImGui's stacks hold before the frame, so that a failed frame can
    // close whatever it left open and ImGui stays consistent.
    ImGuiErrorRecoveryState before;
    // Has to be taken before the root draws, as recovery unwinds ImGui's stacks back to this
    // point.
    ImGui::ErrorRecoveryStoreState(&before);
    try {
        g_root->draw();
    } catch (const std::exception& e) {
        debugLog(std::string("[UI] frame failed: ") + e.what());
        ImGui::ErrorRecoveryTryToRecoverState(&before);
    } catch (...) {
        debugLog("[UI] frame failed");
        ImGui::ErrorRecoveryTryToRecoverState(&before);
    }
}

// The order matters: the root is disposed and destroyed while the services are still bound, so its
// cleanup can still reach the engine. The reset runs even when dispose throws.
void disposeRoot(void*) {
    if (g_root) {
        try {
            g_root->dispose();
        } catch (const std::exception& e) {
            debugLog(std::string("[UI] dispose failed: ") + e.what());
        } catch (...) {
            debugLog("[UI] dispose failed");
        }
    }
    g_root.reset();
    // The engine is gone after this call: later requests are dropped.
    g_services = nullptr;
    setFrameRequestHook(nullptr, nullptr);
}

// A client's request for a control of the last tree: queued for the next
// frame, which is asked for.
int accessAction(void*, unsigned int id, int action, const char* text) {
    try {
        // A null text is queued as an empty string. The result is 1 when the action was queued and
        // 0 when it was refused or threw.
        if (!accessRegistry().queueAction(id, action, text ? text : "")) return 0;
        requestFrame();
        return 1;
    } catch (...) {
        debugLog("[UI] accessibility action failed");
        return 0;
    }
}

// Engines older than the accessibility tree end their table before it.
bool hasAccessServices() {
    // The size is compared with the end of access_publish before that field is read, so a shorter
    // table is not read past its end.
    return g_services &&
           g_services->struct_size >= offsetof(QuelvarEngineServices, access_publish) + sizeof(g_services->access_publish) &&
           g_services->access_listening && g_services->access_publish;
}

}  // namespace

void bindEngine(const QuelvarEngineServices* services) {
    if (!services) throw std::runtime_error("no engine services");
    // The version must match exactly, while a table longer than the one known here is accepted.
    // Both tests come before the assignment, so a refused table leaves the current binding as it
    // was.
    if (services->api_version != QUELVAR_MODULE_API_VERSION || services->struct_size < sizeof(QuelvarEngineServices))
        throw std::runtime_error("engine interface version " + std::to_string(services->api_version) +
                                 " is not the module's " + std::to_string(QUELVAR_MODULE_API_VERSION));
    g_services = services;
    // The hook looks at g_services at each request instead of holding its own copy, so it does
    // nothing once the pointer is cleared.
    setFrameRequestHook([](void*) {
        if (g_services) g_services->request_frame(g_services->engine);
    }, nullptr);
}

bool engineBound() { return g_services != nullptr; }

void runApp(std::unique_ptr<RootView> root) {
    if (!g_services) throw std::runtime_error("the UI engine is not bound");
    // `root` must not be null, since its fonts are asked for at once. Root and fonts are stored
    // before set_app, so a callback made from there already finds them.
    g_root = std::move(root);
    g_fonts = g_root->fonts();
    QuelvarModuleApp app{};
    // Tells the engine how long this record is; the braces above zero the fields that are not set
    // here.
    app.struct_size = sizeof(app);
    app.draw = drawRoot;
    app.dispose = disposeRoot;
    app.fonts = g_fonts.data();
    app.font_count = static_cast<int>(g_fonts.size());
    app.access_action = accessAction;
    g_services->set_app(g_services->engine, &app);
}

float dpiScale() { return g_services ? g_services->dpi_scale(g_services->engine) : 1.0f; }

ImFont* font(int weight, float size) {
    return g_services ? static_cast<ImFont*>(g_services->font(g_services->engine, weight, size)) : nullptr;
}

void drawTextLine(ImDrawList* dl, ImFont* f, float sizePx, ImVec2 pos, ImU32 color, std::string_view text,
                  float boxWidth) {
    const char* end = text.data() + text.size();
    if (g_services) g_services->draw_text(g_services->engine, dl, f, sizePx, pos.x, pos.y, color, text.data(), end, boxWidth);
    else dl->AddText(f, sizePx, pos, color, text.data(), end);
}

bool paragraphRightToLeft(std::string_view text) {
    // Without an engine the answer is false, so text is treated as left to right.
    return g_services && g_services->text_direction(g_services->engine, text.data(), text.data() + text.size()) != 0;
}

ImVec2 measureTextLine(ImFont* f, float sizePx, std::string_view text) {
    const char* end = text.data() + text.size();
    // The huge maximum width and the wrap width of 0 turn wrapping off, so lines are broken at
    // line feeds alone.
    if (!g_services) return f->CalcTextSizeA(sizePx, 1e9f, 0.0f, text.data(), end);
    ImVec2 size;
    g_services->measure_text(g_services->engine, f, sizePx, text.data(), end, &size.x, &size.y);
    return size;
}

const char* wrapTextLine(ImFont* f, float sizePx, const char* begin, const char* end, float width) {
    if (g_services) return g_services->wrap_text(g_services->engine, f, sizePx, begin, end, width);
    return f->CalcWordWrapPosition(sizePx, begin, end, width);
}

void setClearColor(std::uint32_t argb) {
    if (g_services) g_services->set_clear_color(g_services->engine, argb);
}

std::filesystem::path assetsPath() {
    // An engine without an assets path gives an empty path, which callers must expect.
    return g_services && g_services->assets_path ? std::filesystem::path(g_services->assets_path)
                                                 : std::filesystem::path();
}

HWND viewWindow() { return g_services ? g_services->view : nullptr; }

// Answers other than 1 count as nobody listening.
bool accessListening() { return hasAccessServices() && g_services->access_listening(g_services->engine) == 1; }

void accessPublish(const std::vector<QuelvarAccessNode>& nodes) {
    if (hasAccessServices()) g_services->access_publish(g_services->engine, nodes.data(), int(nodes.size()));
}

}  // namespace quelvar::ui
