#pragma once
// A page not built yet: its title and a line of text. The settings
// placeholder also carries the theme switch.
#include "views/page.h"

namespace quelvar {

class PlaceholderPage : public Page {
public:
    PlaceholderPage(AppPage kind, PageContext context) : _kind(kind), _context(std::move(context)) {}
    AppPage kind() const override { return _kind; }
    void draw(const AppColors& colors, const PageArea& area) override;

private:
    AppPage _kind;
    PageContext _context;
};

}  // namespace quelvar
