#pragma once
// The about page: the product's name, version and tagline, what it does,
// and links to its web site. A click on a link copies the address, confirms
// it with a toast and opens it in the default browser.
#include <string>

#include "core/task.h"
#include "views/page.h"

namespace quelvar {

class AboutView : public Page {
public:
    struct Link {
        const char* title;
        const char* subtitle;
        char32_t icon;
        const char* url;
    };
    static const Link kLinks[3];
    static constexpr float kRowMinWidth = 620;  // link cards in one row from this width

    explicit AboutView(PageContext context) : _context(std::move(context)) {}

    AppPage kind() const override { return AppPage::about; }
    void draw(const AppColors& colors, const PageArea& area) override;

    // Copies, confirms and opens one address. Failures are swallowed.
    Task<void> _openUrl(std::string url, std::string label);
    Task<void> _openWebsite();

private:
    PageContext _context;
};

}  // namespace quelvar
