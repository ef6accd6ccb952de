#pragma once
// The page interface: what the window shell gives each of its five pages and
// how it draws them.
//
// Construction. The shell builds a page each time the user opens it (the page
// left is destroyed with all its state), in MainScreen::_buildCurrentPage:
//     std::unique_ptr<Page> page = std::make_unique<HistoryView>(context);
// A page takes a PageContext by value and keeps what it needs. The context
// holds only things that outlive every page: the dictation controller, the
// history store, the toast callback and the UI loop. A page that needs more
// says so in its constructor (the dashboard its engine page, the settings
// page the theme). A page owns no services; it reads and writes through what
// it is handed, the settings model and the floating-bar, tray and start-up
// clients.
//
// Drawing. Once per frame the shell calls draw(colors, area) from inside its
// root ImGui window, with the cursor at area.min. `colors` is the palette in
// use, blended while the theme switch animates, so never keep it. The page
// draws inside `area` only (screen pixels, below the top bar and right of the
// sidebar); it may open child windows there (for scrolling) and leaves the
// ImGui stack as it found it. Helpers for drawing live in
// components/widgets.h.
//
// Frames. Nothing is drawn unless someone asks: a page whose state changes
// outside a frame (a timer fired, a database result arrived) calls
// ui::requestFrame() (core/frame_request.h); a page that animates calls it in
// every draw for as long as the animation runs. Input already brings frames.
//
// Late results. Work a page starts may finish after the page is gone (the
// user switched pages). The page's state owns a Lifetime (core/lifetime.h) as
// its last member and waits through it, so that a page left is never resumed:
//     const HistoryPage page = co_await _lifetime.guard(db.getFirstPage(...));
//     _loop.startTimer(ms, _lifetime.bind([this] { ... }));
// Work that must finish even so (a file being saved, a toast that confirms
// it) runs in a coroutine of its own that does not touch the page, and the
// page awaits that through its Lifetime.
//
// Accessibility and names for tests. Every control a page draws is declared
// once, as it is drawn, with its role and visible name (accessItem and friends,
// components/access_widgets.h); the declaration may carry a probe name by which
// the Windows tests find it ("settings.darkMode"); the names in use are listed
// there.
#include <functional>
#include <memory>
#include <string>

#include "components/app_page.h"
#include "core/loop.h"
#include "theme/app_colors.h"

namespace quelvar {

class DictationController;
class HistoryDatabaseService;

// A rectangle in screen pixels.
struct PageArea {
    float x = 0, y = 0, width = 0, height = 0;
};

// What the shell hands to every page it builds.
struct PageContext {
    // The main screen's controller; outlives every page. Null only in tests
    // that build a page without one.
    DictationController* controller = nullptr;
    // The history store the module's root opened. The pages that read it
    // (history, statistics, settings) refuse to be built without one.
    HistoryDatabaseService* history = nullptr;
    // Shows a toast (1800 ms) at the bottom of the window.
    std::function<void(const std::string&)> onToast;
    // The UI thread's loop, for timers (core/loop.h: Timer::once); the
    // thread's current loop when null.
    Loop* loop = nullptr;
};

// The context's store, for a page that cannot work without one.
HistoryDatabaseService& requireHistory(const PageContext& context);

class Page {
public:
    virtual ~Page() = default;
    virtual AppPage kind() const = 0;
    virtual void draw(const AppColors& colors, const PageArea& area) = 0;
    // Ctrl+F: the page's search field takes the keyboard focus at its next
    // draw. Pages without one ignore it.
    virtual void focusSearch() {}
};

}  // namespace quelvar
