// Backup of the history: JSON and CSV exports, and the JSON import.
#include <limits>
#include <unordered_map>

#include "core/date_time.h"
#include "services/history/history_database_service.h"
#include "services/history/backup.h"
#include "services/history/rows.h"
#include "services/history/search.h"
#include "services/history/schema.h"
#include "services/history/service_jobs.h"

namespace quelvar {

namespace history {

namespace {

// Reads a JSON document as a stream of events and keeps only what an import
// needs: the objects that are elements of a top-level array, one level deep
// (the value of a field that is itself an array or object is kept as an
// empty one, which is enough to reject it). Memory stays proportional to the
// records, and nesting of any depth costs no stack.
class DictationReader : public nlohmann::json_sax<Json> {
public:
    DecodedDictations result;
    std::exception_ptr failure;
    std::string parseMessage;

    bool null() override { return value(nullptr); }
    bool boolean(bool v) override { return value(v); }
    bool number_integer(number_integer_t v) override { return value(v); }
    bool number_unsigned(number_unsigned_t v) override { return value(v); }
    bool number_float(number_float_t v, const string_t&) override { return value(v); }
    bool string(string_t& v) override { return value(std::move(v)); }
    bool binary(binary_t&) override { return value(Json::binary({})); }

    bool start_object(std::size_t) override {
        if (_depth == 1 && result.isArray) {
            ++result.elementCount;
            _element = Json::object();
            _building = true;
        } else if (_depth == 2 && _building) {
            _element[_key] = Json::object();
        }
        ++_depth;
        return true;
    }
    bool end_object() override {
        --_depth;
        if (_depth == 1 && _building) {
            _building = false;
            auto id = _element.find("id");
            if (id == _element.end() || id->is_null()) _element["id"] = nextDefaultId();
            try {
                result.items.push_back(DictationItem::fromJson(_element));
            } catch (...) {
                failure = std::current_exception();
                return false;
            }
        }
        return true;
    }
    bool start_array(std::size_t) override {
        if (_depth == 0) result.isArray = true;
        else if (_depth == 1 && result.isArray) ++result.elementCount;
        else if (_depth == 2 && _building) _element[_key] = Json::array();
        ++_depth;
        return true;
    }
    bool end_array() override {
        --_depth;
        return true;
    }
    bool key(string_t& k) override {
        if (_depth == 2 && _building) _key = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        parseMessage = ex.what();
        return false;
    }

private:
    int _depth = 0;
    bool _building = false;
    Json _element;
    std::string _key;
    // Objects without an id take the current millisecond, the second and
    // later ones with "-2", "-3", ... so that none replaces another.
    std::string _idBase = std::to_string(datetime::nowMillis());
    std::size_t _defaultIds = 0;

    std::string nextDefaultId() {
        ++_defaultIds;
        return _defaultIds == 1 ? _idBase : _idBase + "-" + std::to_string(_defaultIds);
    }

    bool value(Json v) {
        if (_depth == 1 && result.isArray) ++result.elementCount;
        else if (_depth == 2 && _building) _element[_key] = std::move(v);
        return true;
    }
};

}  // namespace

DecodedDictations decodeDictations(std::string_view text) {
    DictationReader reader;
    bool ok = Json::sax_parse(text.begin(), text.end(), &reader);
    if (reader.failure) std::rethrow_exception(reader.failure);
    if (!ok) throw std::runtime_error(reader.parseMessage.empty() ? "invalid JSON" : reader.parseMessage);
    return std::move(reader.result);
}

}  // namespace history

std::string history::jsonText(const std::vector<DictationItem>& items) {
    Json list = Json::array();
    for (const auto& item : items) list.push_back(item.toJson());
    // Text that is not valid UTF-8 (possible only in rows written by other
    // programs) is written with U+FFFD rather than failing the export.
    return list.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// A spreadsheet opening the file runs a cell that starts with one of these
// as a formula; such a cell gets a leading apostrophe, which the
// spreadsheet shows as text. Only the CSV does this: the JSON export keeps
// every text exactly.
bool startsLikeAFormula(std::string_view field) {
    return !field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos;
}

// A field as it is, or between double quotes (each one inside doubled) when
// it holds a comma, a quote or a line break, or always when `quoted`.
void appendCsvField(std::string& out, std::string_view field, bool quoted = false) {
    const bool formula = startsLikeAFormula(field);
    if (!quoted && field.find_first_of(",\"\r\n") == std::string_view::npos) {
        if (formula) out += '\'';
        out += field;
        return;
    }
    out += '"';
    if (formula) out += '\'';
    for (char ch : field) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
}

}  // namespace

std::string history::csvText(const std::vector<DictationItem>& items) {
    std::string out = "ID,Timestamp,WordCount,DurationMs,WPM,Text\n";
    for (const auto& item : items) {
        appendCsvField(out, item.id());
        out += ',';
        out += datetime::formatIsoLocal(item.timestamp());
        const int words = item.wordCount();  // counted once for both fields
        out += ',';
        out += std::to_string(words);
        out += ',';
        out += std::to_string(item.durationMs());
        out += ',';
        out += std::to_string(DictationItem::wordsPerMinute(words, item.durationMs()));
        out += ',';
        appendCsvField(out, item.text(), /*quoted=*/true);
        out += '\n';
    }
    return out;
}

namespace {

// Every stored row: an export has no row limit (a limit made a larger
// history export only its newest rows while reporting success).
std::vector<DictationItem> everyRow(history::Connection& c) { return history::listDictations(c, -1, 0, std::nullopt); }

}  // namespace

Task<std::string> HistoryDatabaseService::exportToJson() {
    return _run<std::string>([](history::Connection& c) { return history::jsonText(everyRow(c)); });
}

Task<std::string> HistoryDatabaseService::exportToCsv() {
    return _run<std::string>([](history::Connection& c) { return history::csvText(everyRow(c)); });
}

namespace {

// Writes the rows of an import (ids unique among them) in one transaction;
// stored rows with the same ids are replaced. The full-text table follows
// as one set, with the triggers held back: a full-text write in a
// statement of its own flushes the terms it gathered as a segment of their
// own, so row by row an import spends most of its time writing and merging
// tiny segments, while one statement gathers all terms in memory first.
void storeImportedRows(history::Connection& c, const std::vector<history::Row>& rows) {
    using namespace history;
    Transaction t(c);
    const TriggerSet held = dropTriggers(c);
    c.exec("CREATE TEMP TABLE IF NOT EXISTS import_ids (id TEXT PRIMARY KEY)");
    c.exec("DELETE FROM temp.import_ids");
    auto keepIds = [&](bool storedOnly) {
        auto lookup = c.cached("SELECT 1 FROM dictations WHERE id = ?");
        auto add = c.cached("INSERT OR IGNORE INTO temp.import_ids (id) VALUES (?)");
        std::int64_t kept = 0;
        for (const auto& row : rows) {
            if (storedOnly) {
                lookup.bind(1, row.id);
                const bool stored = lookup.step();
                lookup.reset();
                if (!stored) continue;
            }
            add.bind(1, row.id);
            add.run();
            add.reset();
            ++kept;
        }
        return kept;
    };

    // The stored rows that the backup replaces go first, with their
    // full-text rows as one set. When they are most of the history, making
    // the full-text table anew at the end costs less than taking them out.
    bool refill = false;
    if (const std::int64_t replaced = keepIds(true); replaced > 0) {
        const std::int64_t total = c.scalar("SELECT COUNT(*) FROM dictations");
        refill = held.onInsert && held.onDelete && replaced * 2 > total;
        if (held.onDelete && !refill) c.exec("DELETE FROM dictations_fts WHERE id IN (SELECT id FROM temp.import_ids)");
        c.exec("DELETE FROM dictations WHERE id IN (SELECT id FROM temp.import_ids)");
        c.exec("DELETE FROM temp.import_ids");
    }

    // New rows take rowids after the largest stored one, unless that one is
    // the largest possible rowid (then the engine picks free ones at random).
    const std::int64_t lastRowid = c.scalar("SELECT max(rowid) FROM dictations");
    const bool rowidsFollow =
        lastRowid <= std::numeric_limits<std::int64_t>::max() - static_cast<std::int64_t>(rows.size());
    insertRows(c, rows, Conflict::none);
    if (refill) {
        refillFullText(c);
    } else if (held.onInsert && rowidsFollow) {
        auto fill = c.prepare("INSERT INTO dictations_fts(id, text) SELECT id, text FROM dictations WHERE rowid > ?");
        fill.bind(1, lastRowid);
        fill.run();
    } else if (held.onInsert) {
        keepIds(false);
        c.exec("INSERT INTO dictations_fts(id, text) "
               "SELECT id, text FROM dictations WHERE id IN (SELECT id FROM temp.import_ids)");
        c.exec("DELETE FROM temp.import_ids");
    }
    createTriggers(c, held);
    t.commit();
}

}  // namespace

Task<std::int64_t> HistoryDatabaseService::importFromJsonString(std::string text) {
    auto document = std::make_shared<std::string>(std::move(text));
    return _run<std::int64_t>([document](history::Connection& c) -> std::int64_t {
        history::DecodedDictations decoded = history::decodeDictations(*document);
        document->clear();
        document->shrink_to_fit();
        if (!decoded.isArray) return 0;
        const auto count = static_cast<std::int64_t>(decoded.items.size());
        if (count == 0) return 0;
        // Objects sharing an id: the last one is stored.
        std::vector<history::Row> rows;
        {
            std::unordered_map<std::string_view, std::size_t> last;
            last.reserve(decoded.items.size());
            for (std::size_t i = 0; i < decoded.items.size(); ++i) last[decoded.items[i].id()] = i;
            rows.reserve(last.size());
            for (std::size_t i = 0; i < decoded.items.size(); ++i)
                if (last[decoded.items[i].id()] == i) rows.push_back(history::rowFromItem(decoded.items[i]));
        }
        decoded.items.clear();
        history::writeRepairingIndex(c, [&] { storeImportedRows(c, rows); });
        return count;
    });
}

}  // namespace quelvar
