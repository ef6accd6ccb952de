/*
 * Switches pages lazily: page() destroys a page of the wrong kind before the factory builds its
 * successor.
 */
#include "views/page_host.h"

#include "core/frame_request.h"

namespace quelvar {

void PageHost::select(AppPage page) {
    _current = page;
    ui::requestFrame();
}

Page* PageHost::page() {
    if (_page && _page->kind() != _current) _page.reset();
    if (!_page && _factory) _page = _factory(_current);
    return _page.get();
}

}  // namespace quelvar
