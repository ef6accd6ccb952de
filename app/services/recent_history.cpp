#include "services/recent_history.h"

#include <algorithm>
#include <charconv>

#include "core/debug_log.h"
#include "services/history/history_database_service.h"

namespace quelvar {

namespace {

constexpr const char* kPrefix = "[DictationController] ";

// Runs a store operation that nobody waits for and prints its failure.
Task<void> reportFailure(Task<void> operation, std::string prefix) {
    try {
        co_await operation;
    } catch (...) {
        debugLog(prefix + describeError(std::current_exception()));
    }
}

}  // namespace

Task<bool> RecentHistory::load() {
    try {
        co_await _lifetime.guard(_store->pruneOldDictations());
        std::vector<DictationItem> items = co_await _lifetime.guard(_store->getDictations(kPageSize, 0));
        const std::int64_t count = co_await _lifetime.guard(_store->getTotalCount());
        _totalCount = count;
        _items = std::move(items);
        _loaded = true;
        for (const auto& item : _items) {
            std::int64_t id = 0;
            const auto& s = item.id();
            if (std::from_chars(s.data(), s.data() + s.size(), id).ec == std::errc{})
                _lastRecordId = std::max(_lastRecordId, id);
        }
        co_return true;
    } catch (...) {
        debugLog(std::string(kPrefix) + "Error loading history from DB: " + describeError(std::current_exception()));
    }
    co_return false;
}

void RecentHistory::add(const DictationItem& record) {
    _items.insert(_items.begin(), record);
    ++_totalCount;
    reportFailure(_store->insertDictation(record), std::string(kPrefix) + "Error saving to SQLite: ")
        .unawaited("DictationController", "storing a dictation");
}

void RecentHistory::remove(const std::string& id) {
    std::erase_if(_items, [&id](const DictationItem& item) { return item.id() == id; });
    if (_totalCount > 0) --_totalCount;
    reportFailure(_store->deleteDictation(id), std::string(kPrefix) + "Error deleting from SQLite: ")
        .unawaited("DictationController", "deleting a dictation");
}

void RecentHistory::clear() {
    _items.clear();
    _totalCount = 0;
    reportFailure(_store->clearAll(), std::string(kPrefix) + "Error clearing SQLite: ")
        .unawaited("DictationController", "clearing the history");
}

std::string RecentHistory::nextRecordId(std::int64_t nowMillis) {
    _lastRecordId = std::max(nowMillis, _lastRecordId + 1);
    return std::to_string(_lastRecordId);
}

}  // namespace quelvar
