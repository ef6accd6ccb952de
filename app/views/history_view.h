#pragma once
// The history page: every stored dictation, newest first, 30 at a time as
// the user scrolls, searchable (250 ms after the last keystroke), each with
// copy and delete; "Clear all" asks for a second click within 3 s.
//
// HistoryViewState is the page's logic and data (tested natively);
// HistoryView draws it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/lifetime.h"
#include "core/loop.h"
#include "core/task.h"
#include "models/dictation_item.h"
#include "services/dictation_controller.h"
#include "views/page.h"

namespace quelvar {

class HistoryDatabaseService;

// "Found 3 matching dictations", "1 saved dictation", "0 saved dictations".
std::string historyStatusLine(bool searchApplied, std::int64_t total);

class HistoryViewState {
public:
    static constexpr std::int64_t kPageSize = 30;
    static constexpr Millis kSearchPauseMs = 250;
    static constexpr Millis kClearArmMs = 3000;
    // Load the next page when the list is scrolled to within this distance of its end.
    static constexpr float kLoadMoreDistance = 250;

    struct Options {
        // Puts text on the clipboard (the system clipboard when empty).
        std::function<void(const std::string&)> setClipboard;
    };

    // Listens to the controller and loads the first page from the context's
    // store (which it must have).
    explicit HistoryViewState(PageContext context, Options options = {});
    // Cancels the search pause and stops listening; results still on their
    // way are dropped.
    ~HistoryViewState();
    HistoryViewState(const HistoryViewState&) = delete;
    HistoryViewState& operator=(const HistoryViewState&) = delete;

    // --- What the page shows ---
    const std::string& searchText() const { return _searchText; }
    const std::string& appliedSearch() const { return _appliedSearch; }
    // The search the shown items and total belong to (the applied one once
    // its first page has arrived).
    const std::string& shownSearch() const { return _shownSearch; }
    const std::vector<DictationItem>& items() const { return _items; }
    std::int64_t total() const { return _total; }
    bool loading() const { return _loading; }
    bool loadingMore() const { return _loadingMore; }
    bool hasMore() const { return _hasMore; }
    bool clearArmed() const { return _clearArmed; }
    std::string statusLine() const { return historyStatusLine(!_shownSearch.empty(), _total); }

    // --- What the user does ---
    // The search field's text changed (typing, or the clear icon with "").
    void _onSearchChanged(std::string text);
    // The card list's scroll position and its largest possible value.
    void _onScroll(float position, float maxExtent);
    void _copyItem(const DictationItem& item);
    void _deleteItem(const std::string& id);
    void _handleClearAll();

    // --- Steps, exposed for tests ---
    Task<void> _loadInitialData();
    Task<void> _loadMoreData();
    void _onDictationControllerUpdated();

private:
    HistoryDatabaseService& _db;
    DictationController* _controller;
    Loop& _loop;
    std::function<void(const std::string&)> _onToast;
    std::function<void(const std::string&)> _setClipboard;

    std::string _searchText;
    std::string _appliedSearch;
    std::string _shownSearch;
    std::vector<DictationItem> _items;
    std::int64_t _total = 0;
    bool _loading = false;
    bool _loadingMore = false;
    bool _hasMore = true;
    bool _clearArmed = false;
    Timer _searchTimer;
    DictationController::ListenerId _listener = 0;
    // A new first page makes results of older loads stale.
    std::uint64_t _generation = 0;
    Task<void> _initialLoad, _moreLoad;

    void _toast(const std::string& message);

    Lifetime _lifetime;  // last: ends first
};

class HistoryView : public Page {
public:
    explicit HistoryView(PageContext context);
    AppPage kind() const override { return AppPage::history; }
    void draw(const AppColors& colors, const PageArea& area) override;
    void focusSearch() override { _focusSearch = true; }

private:
    PageContext _context;
    bool _focusSearch = false;
    HistoryViewState _state;
    std::string _searchBuffer;
    int _instance;  // scroll state is per visit
    float _lastScroll = -1, _lastMax = -1;
    Millis _openedAt = 0;
    Millis _readyMs = -1;  // time to the first page drawn
    // The page's blocks (the page's drawing file), in screen pixels. The
    // toolbar and the status line take their top-left corner and width and
    // return the height they took; the list or the empty state fills the rest.
    float _drawToolbar(const AppColors& c, float x, float y, float width);
    void _drawSearchBox(const AppColors& c, float x, float y, float width);
    float _drawStatusLine(const AppColors& c, float x, float y, float width);
    void _drawEmptyState(const AppColors& c, float x, float y, float width, float height);
    void _drawList(const AppColors& c, float x, float y, float width, float height, float cardWidth);
};

}  // namespace quelvar
