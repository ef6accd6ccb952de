#pragma once
// Which page the shell shows, and the one live instance of it. Selecting
// another page destroys the one shown; the new one is built at the next
// frame (so a page may ask for a switch from inside its own draw). Selecting
// the page already shown keeps its instance.
#include <functional>
#include <memory>

#include "views/page.h"

namespace quelvar {

class PageHost {
public:
    using Factory = std::function<std::unique_ptr<Page>(AppPage)>;
    explicit PageHost(Factory factory) : _factory(std::move(factory)) {}

    AppPage currentPage() const { return _current; }
    // Sets the current page and asks for a frame.
    void select(AppPage page);
    // The page to draw now: built afresh after a switch.
    Page* page();
    // Destroys the page shown (the shell is going away).
    void clear() { _page.reset(); }

private:
    Factory _factory;
    AppPage _current = AppPage::dashboard;
    std::unique_ptr<Page> _page;
};

}  // namespace quelvar
