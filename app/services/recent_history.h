#pragma once
// The recent dictations the screens show, newest first: the newest stored
// ones after a load, plus every dictation added since, and the stored count
// kept with this program's own inserts and deletions. It writes through to
// the store without waiting; a store failure is a log line, and the list
// keeps what the user saw.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/lifetime.h"
#include "core/task.h"
#include "models/dictation_item.h"

namespace quelvar {

class HistoryDatabaseService;

class RecentHistory {
public:
    static constexpr std::int64_t kPageSize = 50;

    explicit RecentHistory(HistoryDatabaseService& store) : _store(&store) {}
    RecentHistory(const RecentHistory&) = delete;
    RecentHistory& operator=(const RecentHistory&) = delete;

    const std::vector<DictationItem>& items() const { return _items; }
    std::int64_t totalCount() const { return _totalCount; }
    bool loaded() const { return _loaded; }

    // Prunes old rows, then reads the newest page and the count. True when
    // the list changed (false on a store failure); cancelled with this object.
    Task<bool> load();
    // A record at the top of the list, written to the store.
    void add(const DictationItem& record);
    void remove(const std::string& id);
    void clear();

    // Record ids are the wall time in milliseconds; two records never share
    // one, even when the clock stands still or steps back, and new ids stay
    // above the loaded ones.
    std::string nextRecordId(std::int64_t nowMillis);

private:
    HistoryDatabaseService* _store;
    std::vector<DictationItem> _items;
    std::int64_t _totalCount = 0;
    bool _loaded = false;
    std::int64_t _lastRecordId = 0;
    Lifetime _lifetime;  // last: ends first
};

}  // namespace quelvar
