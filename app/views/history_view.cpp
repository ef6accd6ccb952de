/*
 * Keeps the history list's data in step with the store, the search field and the dictation
 * controller. A search pause ends in a new first page, scrolling appends further pages, and
 * controller updates put a fresh dictation on top. The two loaders are coroutines that share the
 * item list, the total and the loading flags; a generation number, raised by each first-page load,
 * tells a resumed loader whether its result still counts. Delete and clear change the shown list
 * at once and pass the change on to the controller.
 */
#include "views/history_view.h"

#include <algorithm>
#include <optional>

#include "core/debug_log.h"
#include "core/frame_request.h"
#include "platform/clipboard.h"
#include "services/history/history_database_service.h"

namespace quelvar {

std::string historyStatusLine(bool searchApplied, std::int64_t total) {
    const char* plural = total == 1 ? "" : "s";
    if (searchApplied) return "Found " + std::to_string(total) + " matching dictation" + plural;
    return std::to_string(total) + " saved dictation" + plural;
}

HistoryViewState::HistoryViewState(PageContext context, Options options)
    : _db(requireHistory(context)),
      _controller(context.controller),
      _loop(context.loop ? *context.loop : Loop::current()),
      _onToast(std::move(context.onToast)),
      _setClipboard(std::move(options.setClipboard)) {
    if (_controller) _listener = _controller->addListener([this] { _onDictationControllerUpdated(); });
    _initialLoad = _loadInitialData();
}

HistoryViewState::~HistoryViewState() {
    _searchTimer.cancel();
    if (_controller && _listener) _controller->removeListener(_listener);
}

void HistoryViewState::_toast(const std::string& message) {
    if (_onToast) _onToast(message);
}

void HistoryViewState::_onSearchChanged(std::string text) {
    _searchText = std::move(text);
    // Each keystroke replaces the pending timer, so the pause starts again and only the text
    // standing at its end is searched.
    _searchTimer = Timer::once(_loop, kSearchPauseMs, [this] {
        _searchTimer.release();
        _appliedSearch = HistoryDatabaseService::trimSearch(_searchText);
        ui::requestFrame();
        _initialLoad = _loadInitialData();
    });
}

Task<void> HistoryViewState::_loadInitialData() {
    const std::uint64_t generation = ++_generation;
    HistoryDatabaseService& db = _db;
    // Held in the coroutine's own frame, so a search applied during the wait cannot alter what
    // this load asked for or later reports as shown.
    const std::optional<std::string> search =
        _appliedSearch.empty() ? std::nullopt : std::optional<std::string>(_appliedSearch);
    _loading = true;
    _loadingMore = false;  // a page still on its way belongs to the old list
    ui::requestFrame();
    try {
        HistoryPage page = co_await _lifetime.guard(db.getFirstPage(kPageSize, search));
        // A newer load owns the flags by now, so a stale one leaves without touching them.
        if (generation != _generation) co_return;
        _items = std::move(page.rows);
        _total = page.total;
        // Set together with the rows and total, so the status line never pairs a new search with
        // old results.
        _shownSearch = search.value_or(std::string());
        _hasMore = std::int64_t(_items.size()) < _total;
        _loading = false;
        ui::requestFrame();
    } catch (const std::exception& e) {
        debugLog(std::string("[HistoryView] Error loading data: ") + e.what());
        if (generation != _generation) co_return;
        // After a failure the previous rows, total and shown search stay in place.
        _loading = false;
        ui::requestFrame();
    }
}

Task<void> HistoryViewState::_loadMoreData() {
    if (_loading || _loadingMore || !_hasMore) co_return;
    // Read, not raised: a further page extends the current list and must not make it stale.
    const std::uint64_t generation = _generation;
    HistoryDatabaseService& db = _db;
    const std::optional<std::string> search =
        _appliedSearch.empty() ? std::nullopt : std::optional<std::string>(_appliedSearch);
    _loadingMore = true;
    ui::requestFrame();
    try {
        std::vector<DictationItem> rows =
            co_await _lifetime.guard(db.getDictations(kPageSize, std::int64_t(_items.size()), search));
        if (generation != _generation) co_return;
        const bool empty = rows.empty();
        for (auto& row : rows) _items.push_back(std::move(row));
        // With a total of 65, the list grows 30, 60, 65 and then stops. An empty page also stops
        // it, or a total above the rows actually returned would keep asking forever.
        _hasMore = std::int64_t(_items.size()) < _total && !empty;
        _loadingMore = false;
        ui::requestFrame();
    } catch (const std::exception& e) {
        debugLog(std::string("[HistoryView] Error loading more: ") + e.what());
        if (generation != _generation) co_return;
        // `_hasMore` stays true after a failure, so a later scroll can try the same offset again.
        _loadingMore = false;
        ui::requestFrame();
    }
}

void HistoryViewState::_onScroll(float position, float maxExtent) {
    // With a largest position of 1000, loading starts at 750. A list too short to scroll gives 0
    // >= -250 and qualifies at once.
    if (position >= maxExtent - kLoadMoreDistance && !_loading && !_loadingMore && _hasMore)
        _moreLoad = _loadMoreData();
}

void HistoryViewState::_copyItem(const DictationItem& item) {
    if (_setClipboard) _setClipboard(item.text());
    else platform::setClipboardText(item.text(), _loop).unawaited("HistoryView", "copying a dictation");
    _toast("Copied to clipboard");
}

// `id` is still read after the erase, so it must not refer to a string inside `_items`; the card
// list passes its own copy.
void HistoryViewState::_deleteItem(const std::string& id) {
    _items.erase(std::remove_if(_items.begin(), _items.end(), [&](const DictationItem& d) { return d.id() == id; }),
                 _items.end());
    if (_total > 0) --_total;
    ui::requestFrame();
    if (_controller) _controller->deleteItem(id);
    _toast("Deleted");
}

void HistoryViewState::_handleClearAll() {
    if (!_clearArmed) {
        _clearArmed = true;
        ui::requestFrame();
        // Not cancelled by anything else: it only ever disarms.
        _loop.startTimer(kClearArmMs, _lifetime.bind([this] {
            // A confirming click has already disarmed the button, leaving nothing to redraw.
            if (!_clearArmed) return;
            _clearArmed = false;
            ui::requestFrame();
        }));
        return;
    }
    if (_controller) _controller->clearHistory();
    _items.clear();
    _total = 0;
    _clearArmed = false;
    ui::requestFrame();
    _toast("History cleared");
}

void HistoryViewState::_onDictationControllerUpdated() {
    if (!_controller) return;
    const auto& history = _controller->history();
    // While a search is applied the list holds matches only, and the new dictation may not be one.
    if (history.empty() || !_appliedSearch.empty()) return;
    // The controller may report changes without a new dictation; a matching front id means it is
    // already listed.
    if (!_items.empty() && _items.front().id() == history.front().id()) return;
    _items.insert(_items.begin(), history.front());
    _total = _controller->totalCount();
    ui::requestFrame();
}

}  // namespace quelvar
