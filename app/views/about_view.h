#pragma once
// The about page: the product's name, version and tagline, what it does,
// and links to its web site. A click on a link copies the address, confirms
// it with a toast and opens it in the default browser.
#include <memory>
#include <string>

#include "core/task.h"
#include "views/page.h"

namespace quelvar {

class AboutViewState {
public:
    struct Link {
        const char* title;
        const char* subtitle;
        char32_t icon;
        const char* url;
    };
    static const Link kLinks[3];
    static constexpr float kRowMinWidth = 620;  // link cards in one row from this width

    explicit AboutViewState(PageContext context) : _context(std::move(context)) {}

    // Draws the page (the page's drawing file).
    void draw(const AppColors& colors, const PageArea& area);

    // Copies, confirms and opens one address. Failures are swallowed.
    Task<void> _openUrl(std::string url, std::string label);
    Task<void> _openWebsite();
    // Shows the folder of the diagnostic log (the module's data folder) in
    // Explorer; a toast says when it cannot.
    void _openLogFolder();
    static constexpr const char* kOpenLogFolder = "Open log folder";

private:
    // Drawing, one block the user sees each (the page's drawing file). A
    // block draws at (x, y) of the page's column, in screen pixels, and
    // returns the height it took; the page stacks them.
    float _drawHero(const AppColors& c, float x, float y, float width);
    float _drawContent(const AppColors& c, float x, float y, float width);
    float _drawLinks(const AppColors& c, float x, float y, float width);
    float _drawWebsite(const AppColors& c, float x, float y);
    float _drawLogFolder(const AppColors& c, float x, float y);

    // Its work copies what it needs before it waits: the address opens even
    // after the user left the page.
    PageContext _context;
};

// The page the shell builds: the state above, drawn.
class AboutView : public Page {
public:
    explicit AboutView(PageContext context) : _state(std::move(context)) {}
    AppPage kind() const override { return AppPage::about; }
    void draw(const AppColors& colors, const PageArea& area) override { _state.draw(colors, area); }
    AboutViewState& state() { return _state; }

private:
    AboutViewState _state;
};

}  // namespace quelvar
