#pragma once
// The boundary between the UI engine (quelvar_engine.dll) and the
// application module (data\app.so) that it loads.
//
// The engine loads the module, looks up QUELVAR_MODULE_ENTRY_NAME and calls
// it once on the UI thread, after the view window, Direct3D and the ImGui
// context exist, with a table of engine services. The module starts its UI
// by handing the engine a QuelvarModuleApp through `set_app`: from then on
// the engine calls `draw` between ImGui::NewFrame and ImGui::Render of every
// frame, and `dispose` once when the view controller is released (before
// ImGui and Direct3D go away).
//
// Screen readers, voice control and other UI Automation clients see what the
// module draws through an accessibility tree the module publishes: while
// `access_listening` says a client listens, the module lists the frame's
// controls with `access_publish` after drawing them; a client's request
// (invoke, toggle, set a value...) comes back through the app's
// `access_action` on the UI thread, between frames.
//
// Frames are drawn on demand only: after input to the view, a resize, a
// forced redraw, or a `request_frame`. A module that animates calls
// `request_frame` from its draw callback for as long as the animation runs;
// a module whose state changed (a timer fired, a result arrived) calls it
// once. Nothing requested, nothing drawn.
//
// Plain C on both sides: the engine and the module each carry their own C++
// runtime, so no C++ object crosses this boundary (ImGui calls do, since
// ImGui lives in the engine and is exported from it).
#include <stddef.h>
#ifdef _WIN32
#include <windows.h>
#else
// The module's logic is also built natively for its tests; HWND is all this
// interface takes from windows.h.
typedef struct HWND__* HWND;
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define QUELVAR_MODULE_API_VERSION 1
#define QUELVAR_MODULE_ENTRY_NAME "quelvar_module_main"

// Font weights the engine provides.
enum QuelvarFontWeight {
    QUELVAR_FONT_REGULAR = 400,
    QUELVAR_FONT_MEDIUM = 500,
    QUELVAR_FONT_SEMIBOLD = 600,
    QUELVAR_FONT_BOLD = 700,
};

// One font the module wants: a weight and the logical size it is mostly drawn
// at. Glyphs are loaded on demand at any size, so the engine makes one font
// per weight; the size is a hint.
typedef struct QuelvarFontRequest {
    int weight;
    float size;
} QuelvarFontRequest;

typedef struct QuelvarModuleApp {
    size_t struct_size;  // sizeof(QuelvarModuleApp)
    void* user_data;
    // Draws one frame with ImGui (the engine has called NewFrame).
    void (*draw)(void* user_data);
    // Called once when the engine shuts down; the module stops its timers and
    // releases what it holds. The module library stays loaded.
    void (*dispose)(void* user_data);
    // Fonts to build (may be empty: one regular font, drawn at 15 px).
    const QuelvarFontRequest* fonts;
    int font_count;
    // A UI Automation client asks for `action` (QuelvarAccessAction) on the
    // control `id` of the last published tree; `text` is the value for
    // QUELVAR_ACCESS_SET_VALUE (UTF-8), else NULL. Returns 1 when the control
    // exists and takes the action (it happens in the next frame, which the
    // module requests), else 0. May be NULL.
    int (*access_action)(void* user_data, unsigned int id, int action, const char* text);
} QuelvarModuleApp;

// Control types of the accessibility tree (UI Automation's control types).
enum QuelvarAccessRole {
    QUELVAR_ACCESS_PANE = 0,     // a group of controls (a page, a card)
    QUELVAR_ACCESS_BUTTON,
    QUELVAR_ACCESS_TOGGLE,       // a switch: on or off (QUELVAR_ACCESS_CHECKED)
    QUELVAR_ACCESS_LIST,
    QUELVAR_ACCESS_LIST_ITEM,
    QUELVAR_ACCESS_EDIT,
    QUELVAR_ACCESS_TAB,
    QUELVAR_ACCESS_TAB_ITEM,
    QUELVAR_ACCESS_COMBO_BOX,
    QUELVAR_ACCESS_TEXT,
    QUELVAR_ACCESS_PROGRESS,
    QUELVAR_ACCESS_MENU_ITEM,
    QUELVAR_ACCESS_HYPERLINK,
};

// States of a control (bits).
enum QuelvarAccessState {
    QUELVAR_ACCESS_FOCUSABLE = 1 << 0,
    QUELVAR_ACCESS_FOCUSED = 1 << 1,    // has the keyboard focus
    QUELVAR_ACCESS_CHECKED = 1 << 2,    // a switch that is on
    QUELVAR_ACCESS_SELECTED = 1 << 3,   // the selected page, tab or list item
    QUELVAR_ACCESS_EXPANDABLE = 1 << 4, // opens a list or menu (ExpandCollapse)
    QUELVAR_ACCESS_EXPANDED = 1 << 5,
    QUELVAR_ACCESS_SCROLLABLE = 1 << 6, // scrolls vertically (Scroll)
    QUELVAR_ACCESS_DISABLED = 1 << 7,
    QUELVAR_ACCESS_READ_ONLY = 1 << 8,
};

// What a client can ask of a control.
enum QuelvarAccessAction {
    QUELVAR_ACCESS_INVOKE = 1,    // press a button, open a link
    QUELVAR_ACCESS_TOGGLE_IT,     // flip a switch
    QUELVAR_ACCESS_SELECT,        // select a page, tab or list item
    QUELVAR_ACCESS_EXPAND,
    QUELVAR_ACCESS_COLLAPSE,
    QUELVAR_ACCESS_SET_VALUE,     // replace an edit's text
    QUELVAR_ACCESS_FOCUS,         // move the keyboard focus to it
    QUELVAR_ACCESS_SCROLL_UP,     // scroll a list by a page
    QUELVAR_ACCESS_SCROLL_DOWN,
};

// One control of the tree, in drawing (reading) order; a control's parent
// comes before it.
typedef struct QuelvarAccessNode {
    unsigned int id;      // non-zero, the same across frames for the same control
    int parent;           // index of the parent in the array, -1 for the view itself
    int role;             // QuelvarAccessRole
    unsigned int state;   // QuelvarAccessState bits
    float x, y, width, height;  // in the view's client pixels
    const char* name;     // UTF-8: the visible label, or a described name for an icon
    const char* value;    // UTF-8 or NULL: an edit's text, a progress's or a list's status
    double scroll_percent; // vertical scroll position 0..100 of a scrollable control, else -1
} QuelvarAccessNode;

typedef struct QuelvarEngineServices {
    size_t struct_size;  // sizeof(QuelvarEngineServices)
    int api_version;     // QUELVAR_MODULE_API_VERSION
    void* engine;        // first argument of every call below

    HWND view;                  // the view window (the module's windows parent here)
    const wchar_t* assets_path; // absolute folder of the module's assets
    int argc;                   // the host's arguments, UTF-8
    const char* const* argv;

    // Starts the UI: `app` is copied; its fonts are built before the next frame.
    void (*set_app)(void* engine, const QuelvarModuleApp* app);
    // Asks for one more frame soon (coalesced; at most one per display interval).
    // UI thread only.
    void (*request_frame)(void* engine);
    // The view's scale: effective DPI of its monitor / 96.
    float (*dpi_scale)(void* engine);
    // The font of the nearest weight, as an ImFont* that draws at any size
    // (the size argument is a hint); never NULL once the first frame is being
    // drawn. ImGui's style scales text by the DPI (style.FontScaleDpi).
    void* (*font)(void* engine, int weight, float size);
    // Colour the view is cleared to before the module draws (0xAARRGGBB).
    void (*set_clear_color)(void* engine, unsigned int argb);
    // Draws UTF-8 text into an ImDrawList* with a font from `font`, at
    // `size_px` pixels, its top left at (x, y), in `color` (ImU32). Complex
    // scripts are shaped and right-to-left runs laid out in visual order; a
    // right-to-left paragraph is aligned to the right of `box_width` when it
    // is > 0. Text of simple scripts is drawn exactly as ImDrawList::AddText
    // draws it. Line feeds start new lines, `size_px` apart. Returns the width.
    float (*draw_text)(void* engine, void* draw_list, void* font, float size_px, float x, float y,
                       unsigned int color, const char* text, const char* text_end, float box_width);
    // The width and height `draw_text` takes for the same text.
    void (*measure_text)(void* engine, void* font, float size_px, const char* text, const char* text_end,
                         float* width, float* height);
    // 1 when the text's first paragraph runs right to left (its first strong
    // character is of a right-to-left script), else 0.
    int (*text_direction)(void* engine, const char* text, const char* text_end);
    // 1 while a UI Automation client listens to the view (or asked for its
    // tree since the last frame), else 0: build the tree only then.
    int (*access_listening)(void* engine);
    // The frame's controls (copied; strings may be freed after the call).
    // Call after drawing a frame while `access_listening` is 1.
    void (*access_publish)(void* engine, const QuelvarAccessNode* nodes, int count);
    // Where a line of wrapped text that starts at `text` must end to fit
    // `width` pixels, measured with the widths `draw_text` draws with: after
    // the last word that fits, or inside a word longer than the line;
    // `text_end` when all of it fits, `text` when not one character does.
    // The text holds no line feeds.
    const char* (*wrap_text)(void* engine, void* font, float size_px, const char* text, const char* text_end,
                             float width);
} QuelvarEngineServices;

// The module's entry. Returns 0 on success. A non-zero result (or no call to
// set_app) leaves the view empty.
typedef int (*QuelvarModuleEntry)(const QuelvarEngineServices* services);

#ifdef __cplusplus
}
#endif
