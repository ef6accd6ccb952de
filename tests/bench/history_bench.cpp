// History store benchmarks: insert, paging, search, statistics, export and
// import on databases of 100,000 and 1,000,000 dictations of 5 to 80 words.
//
// The fixtures are built once and kept in the temp folder
// (quelvar-bench-<rows>.db); every run works on a fresh copy of them.
// Run: build/<dir>/tests/bench/history_bench --benchmark_repetitions=5
//      --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/manual_loop.h"
#include "services/history/history_database_service.h"

using namespace quelvar;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kDayMicros = 86400LL * 1000000;
constexpr int kFixtureVersion = 2;  // 2: counted by the word rule of scripts without spaces

// --- Realistic text: a Zipf-distributed vocabulary of common English
// words followed by made-up words, 5 to 80 words per dictation. ---

const char* const kCommon[] = {
    "the", "to", "and", "of", "a", "in", "is", "it", "you", "that", "we", "for", "on", "this", "with", "be", "have",
    "are", "not", "can", "so", "will", "at", "just", "do", "i", "they", "but", "what", "all", "from", "if", "about",
    "our", "need", "there", "one", "get", "like", "meeting", "please", "send", "email", "tomorrow", "project",
    "report", "call", "team", "thanks", "think", "know", "would", "could", "time", "make", "today", "also",
    "update", "review", "before", "after", "friday", "monday", "client", "budget", "draft", "version", "issue",
    "question", "answer", "quick", "note", "remember", "schedule", "customer", "product", "design", "feature",
    "release", "deadline", "message", "document", "change", "morning", "afternoon", "week", "next", "last",
    "good", "great", "right", "because", "should", "really", "write", "check", "follow", "back", "list",
    "order", "number", "price", "account", "office", "home", "later", "maybe", "first", "second", "thing",
};
constexpr const char* kSyllables[] = {"ka", "lo", "mi", "ren", "tor", "sa", "vel", "qui", "dan", "por", "li",
                                      "ste", "mar", "co", "ne", "ful", "ba", "gri", "on", "tes", "ar", "du"};

// Makes sentences from a fixed vocabulary of 6000 ranked entries, low ranks being the frequent
// ones. The seed decides only which words are drawn, not which words exist.
class TextMaker {
public:
    explicit TextMaker(std::uint32_t seed) : _rng(seed) {
        for (const char* w : kCommon) _words.emplace_back(w);
        // A separate generator with a constant seed gives each TextMaker the same vocabulary.
        // query() depends on this: it looks up words by rank in its own instance and expects them
        // in the fixture's text.
        std::mt19937 gen(7);
        std::uniform_int_distribution<int> syl(0, static_cast<int>(std::size(kSyllables)) - 1);
        std::uniform_int_distribution<int> len(2, 4);
        // Made-up words are not checked for duplicates, so one spelling may hold several ranks and
        // be more frequent than a single rank suggests.
        while (_words.size() < 6000) {
            std::string w;
            for (int n = len(gen); n > 0; --n) w += kSyllables[syl(gen)];
            _words.push_back(w);
        }
        std::vector<double> weights;
        // The weight is one over the one-based rank: "the" gets 1, "to" 0.5, and rank index 99
        // gets 0.01. The distribution scales the weights itself, so they need not add up to 1.
        for (size_t r = 0; r < _words.size(); ++r) weights.push_back(1.0 / static_cast<double>(r + 1));
        _pick = std::discrete_distribution<size_t>(weights.begin(), weights.end());
    }
    std::string text() {
        std::uniform_int_distribution<int> count(5, 80);
        std::string t;
        for (int n = count(_rng); n > 0; --n) {
            if (!t.empty()) t += ' ';
            t += _words[_pick(_rng)];
        }
        // At least five words were added, so the first character exists. The cast is needed
        // because toupper is undefined for negative char values.
        t[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
        t += '.';
        return t;
    }
    const std::string& word(size_t rank) const { return _words[rank]; }
    // Shares the generator that text() draws from, so the order of calls is part of what makes a
    // sequence repeatable.
    std::mt19937& rng() { return _rng; }

private:
    std::mt19937 _rng;
    std::vector<std::string> _words;
    std::discrete_distribution<size_t> _pick;
};

// --- Driving the service from a benchmark ---

struct Harness {
    // Declared before the service so that it is destroyed after it.
    ManualLoop loop;
    std::unique_ptr<HistoryDatabaseService> service;
    explicit Harness(const fs::path& path, bool withoutFullText = false) {
        // The options carry no loop, so the current one has to be set before the service is built.
        Loop::setCurrent(&loop);
        HistoryDatabaseService::Options o;
        o.databasePath = path;
        o.withoutFullText = withoutFullText;
        o.supportDirectory = [] { return std::optional<fs::path>(); };
        service = std::make_unique<HistoryDatabaseService>(o);
        // Returns only after the database task has ended, which keeps opening out of the timings
        // and lets fixture() create the schema by just building a Harness.
        wait(service->database());
    }
    ~Harness() {
        // The service goes first, then the loop runs what is still pending while it is the current
        // one.
        service.reset();
        loop.runPending();
        Loop::setCurrent(nullptr);
    }
    // Blocks by running the loop until the task is ready, with a limit of 600000 ms. The result is
    // moved out, since the task is a local that ends with this call.
    template <typename T>
    T wait(Task<T> task) {
        loop.runUntil([&] { return task.isReady(); }, 600000);
        if constexpr (std::is_void_v<T>) task.get();
        else return std::move(task.get());
    }
};

fs::path benchDir() {
    fs::path dir = fs::temp_directory_path() / "quelvar-bench";
    fs::create_directories(dir);
    return dir;
}

// Removes the write-ahead log and shared-memory files too; a log left behind could be taken for
// part of a new database under the same name. Errors, such as a file that does not exist, are
// ignored.
void removeDb(const fs::path& p) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(fs::path(p.string() + suffix), ec);
}

// A database of `rows` dictations ending now, spread over `years`; built
// through the service's schema with one transaction, then kept.
fs::path fixture(int rows) {
    const fs::path path = benchDir() / ("quelvar-bench-" + std::to_string(rows) + "-v" +
                                        std::to_string(kFixtureVersion) + ".db");
    if (fs::exists(path)) return path;
    std::fprintf(stderr, "building the %d-row fixture (once)...\n", rows);
    // Built under another name and renamed at the end, so an interrupted build is never mistaken
    // for a finished fixture by the exists check above.
    const fs::path building = fs::path(path.string() + ".building");
    removeDb(building);
    { Harness h(building); }  // the schema, made by the service
    sqlite3* db = nullptr;
    sqlite3_open(building.string().c_str(), &db);
    // Skipping disk syncs is acceptable for a file that is rebuilt after an interruption. The open
    // transaction spares a commit per row.
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO dictations (id, text, timestamp, auto_pasted, duration_ms, word_count, wpm) "
                       "VALUES (?, ?, ?, 1, ?, ?, ?)",
                       -1, &ins, nullptr);
    TextMaker maker(1234);
    // Timestamps count back from the moment of building, not of running, so in a kept fixture the
    // newest rows grow older and time-based reads and pruning cover different rows.
    const std::int64_t nowMs = datetime::nowMillis();
    const std::int64_t spanMs = (rows >= 1000000 ? 5 : 2) * 365LL * 86400000;
    std::uniform_int_distribution<int> speed(90, 180);
    for (int i = 0; i < rows; ++i) {
        // Spreads the rows evenly, oldest first. 100,000 rows over 730 days are 630,720 ms apart,
        // and the last one lies one step before now. Multiplying first keeps the division from
        // losing precision; the largest product, about 1.6e17, fits in 64 bits.
        std::int64_t ts = nowMs - spanMs + spanMs * i / rows;
        std::string text = maker.text();
        int words = DictationItem::countWords(text);
        // Derives the duration from a random speed: 60 words at 120 words a minute give 30000 ms.
        std::int64_t duration = static_cast<std::int64_t>(words * 60000.0 / speed(maker.rng()));
        std::string id = std::to_string(ts) + "-" + std::to_string(i);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the binding does not depend on how long
        // the string lives.
        sqlite3_bind_text(ins, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 2, text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(ins, 3, ts);
        sqlite3_bind_int64(ins, 4, duration);
        sqlite3_bind_int64(ins, 5, words);
        sqlite3_bind_int64(ins, 6, DictationItem::wordsPerMinute(words, duration));
        sqlite3_step(ins);
        // Readies the statement for the next row. Old bindings survive a reset, but all six are
        // bound again each time.
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    // Moves the log's content into the main file and empties the log, so that renaming and later
    // copying that one file carries every row.
    sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    removeDb(path);
    fs::rename(building, path);
    return path;
}

// A working copy of a fixture for this run (its own, so that two builds
// compared side by side never share a file).
fs::path workCopy(int rows) {
    // Deletes the working copies when the static map is destroyed at normal program exit.
    struct Copies : std::map<int, fs::path> {
        ~Copies() {
            for (const auto& [n, path] : *this) removeDb(path);
        }
    };
    static Copies copies;
    auto it = copies.find(rows);
    if (it != copies.end()) return it->second;
    const fs::path source = fixture(rows);
    const fs::path copy = benchDir() / ("work-" + std::to_string(rows) + "-" + std::to_string(::getpid()) + ".db");
    removeDb(copy);
    // Copying the main file is enough because the fixture was checkpointed before it was closed.
    fs::copy_file(source, copy);
    copies[rows] = copy;
    return copy;
}

// One service per fixture for the whole run (opening is not measured).
Harness& harness(int rows, bool withoutFullText = false) {
    static std::map<std::pair<int, bool>, std::unique_ptr<Harness>> open;
    auto& h = open[{rows, withoutFullText}];
    if (!h) h = std::make_unique<Harness>(workCopy(rows), withoutFullText);
    // Needed on every call, not only the first: another size may have been current, and a Harness
    // destroyed in between, as in the import benchmarks, leaves none.
    Loop::setCurrent(&h->loop);
    return *h;
}

// Queries: a frequent word with a prefix of a mid-frequency word, a
// typical pair, a rare pair, and the single letter the search box sends
// after one keystroke.
std::string query(int which) {
    // The seed does not matter, as only the vocabulary is used. Ranks from 110 up are made-up
    // words, and cutting the second word short imitates one still being typed.
    static TextMaker maker(1);
    switch (which) {
        case 0: return "meeting " + maker.word(300).substr(0, 3);
        case 1: return maker.word(150) + " " + maker.word(400).substr(0, 4);
        case 2: return maker.word(2000) + " " + maker.word(3000).substr(0, 4);
        default: return "m";
    }
}

// --- Benchmarks ---

void BM_InsertOne(benchmark::State& state) {
    auto& h = harness(static_cast<int>(state.range(0)));
    static TextMaker maker(99);
    // The ids must not repeat between sizes either, which the static counter also ensures. Each
    // item is stamped 1 ms after the one before it.
    static std::int64_t n = 0;  // new ids across repetitions too
    const std::int64_t now = datetime::nowMicros();
    for (auto _ : state) {
        // Making the text is inside the timed loop and therefore part of the figure.
        DictationItem item("bench-" + std::to_string(n), maker.text(), now + n * 1000, true, 9000);
        ++n;
        h.wait(h.service->insertDictation(item));
    }
}
BENCHMARK(BM_InsertOne)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Page(benchmark::State& state) {
    auto& h = harness(static_cast<int>(state.range(0)));
    const std::int64_t offset = state.range(1);
    for (auto _ : state) {
        auto page = h.wait(h.service->getDictations(30, offset));
        if (page.size() != 30) state.SkipWithError("short page");
    }
}
BENCHMARK(BM_Page)->Args({100000, 0})->Args({100000, 10000})->Args({1000000, 0})->Args({1000000, 10000})
    ->Unit(benchmark::kMicrosecond)->UseRealTime();

// The history screen's search: the first page of 30, then the count for
// the status line as a second call.
void BM_SearchPage(benchmark::State& state) {
    const bool substring = state.range(2) != 0;
    auto& h = harness(static_cast<int>(state.range(0)), substring);
    const std::string q = query(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        auto page = h.wait(h.service->getDictations(30, 0, q));
        // Fewer than 30 matches would make the search cheaper than the case meant here, so the run
        // is reported as an error.
        if (page.size() != 30) state.SkipWithError("short page");
    }
    state.SetLabel("\"" + q + "\"" + (substring ? " substring" : ""));
}
BENCHMARK(BM_SearchPage)
    ->ArgsProduct({{100000, 1000000}, {0, 1, 2, 3}, {0}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchCount(benchmark::State& state) {
    auto& h = harness(static_cast<int>(state.range(0)));
    const std::string q = query(static_cast<int>(state.range(1)));
    std::int64_t total = 0;
    for (auto _ : state) total = h.wait(h.service->getTotalCount(q));
    state.SetLabel("\"" + q + "\"");
    state.counters["matches"] = static_cast<double>(total);
}
BENCHMARK(BM_SearchCount)
    ->ArgsProduct({{100000, 1000000}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The statistics screen's six reads: all time (with the span) or 7 days.
void BM_Statistics(benchmark::State& state) {
    auto& h = harness(static_cast<int>(state.range(0)));
    const bool allTime = state.range(1) == 0;
    for (auto _ : state) {
        // Each read is awaited before the next is sent, so the time includes six trips through the
        // loop for all time and five for 7 days, where the span is fixed.
        int n = allTime ? h.wait(h.service->getAllTimeDays()) : 7;
        auto words = h.wait(h.service->getDailyWords(n));
        auto counts = h.wait(h.service->getDailyCounts(n));
        auto trend = h.wait(h.service->getSpeedTrend());
        auto hours = h.wait(h.service->getHourlyDistribution());
        auto summary = h.wait(h.service->getPeriodSummary(allTime ? 0 : 7));
        benchmark::DoNotOptimize(summary);
    }
    state.SetLabel(allTime ? "all time" : "7 days");
}
BENCHMARK(BM_Statistics)->Args({100000, 0})->Args({100000, 7})->Args({1000000, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

// The statistics screen's figures as it reads them: one job on the worker.
void BM_StatisticsOneJob(benchmark::State& state) {
    auto& h = harness(static_cast<int>(state.range(0)));
    const int range = static_cast<int>(state.range(1));
    // The argument goes straight to the service, with 0 for all time, so this can be set against
    // the separate reads above.
    for (auto _ : state) benchmark::DoNotOptimize(h.wait(h.service->getStatistics(range)));
    state.SetLabel(range == 0 ? "all time" : "7 days");
}
BENCHMARK(BM_StatisticsOneJob)->Args({100000, 0})->Args({100000, 7})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HourlyDistribution(benchmark::State& state) {
    auto& h = harness(100000);
    for (auto _ : state) benchmark::DoNotOptimize(h.wait(h.service->getHourlyDistribution()));
}
BENCHMARK(BM_HourlyDistribution)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Export(benchmark::State& state) {
    auto& h = harness(100000);
    const bool csv = state.range(0) != 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = h.wait(csv ? h.service->exportToCsv() : h.service->exportToJson());
        bytes = text.size();
    }
    state.SetLabel(csv ? "csv" : "json");
    // Megabytes of 1,000,000 bytes, taken from the last iteration's text.
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_Export)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Exports once and keeps the text for the import benchmarks. It reflects the shared copy at that
// moment, including rows inserted earlier. The first call goes through harness() and changes the
// current loop, so call it before building a Harness of your own.
std::string& exported100k() {
    static std::string json;
    if (json.empty()) {
        auto& h = harness(100000);
        json = h.wait(h.service->exportToJson());
    }
    return json;
}

// Import of a 100,000-dictation backup into an empty database, and the same
// backup again over itself (every row replaced).
void BM_Import(benchmark::State& state) {
    const bool replace = state.range(0) != 0;
    const std::string& json = exported100k();
    const fs::path path = benchDir() / ("import-" + std::to_string(::getpid()) + ".db");
    std::int64_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        removeDb(path);
        auto h = std::make_unique<Harness>(path);
        // This first import is untimed; it puts the same ids in place so that the timed one
        // replaces rows instead of adding them.
        if (replace) h->wait(h->service->importFromJsonString(json));
        state.ResumeTiming();
        count = h->wait(h->service->importFromJsonString(json));
        state.PauseTiming();
        // Closes the service while the clock is stopped and before the files are removed. The
        // timer is then resumed because the library expects it to be running when an iteration
        // ends.
        h.reset();
        state.ResumeTiming();
    }
    state.SetLabel(replace ? "over the same rows" : "into an empty database");
    state.counters["rows"] = static_cast<double>(count);
    removeDb(path);
}
BENCHMARK(BM_Import)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A 200 MB document whose last element is broken: the whole text is read,
// nothing is stored, the result is an error.
void BM_ImportBroken200MB(benchmark::State& state) {
    const std::string& json = exported100k();
    std::string big = "[";
    while (big.size() < 200u * 1000 * 1000) {
        // Copies the export without its outer brackets: from "[a,b]", 5 characters long, it takes
        // 3 starting at index 1, "a,b". This needs an export that starts and ends with exactly
        // those brackets.
        big.append(json, 1, json.size() - 2);
        big += ',';
    }
    // The loop always leaves a trailing comma, so this element follows without a separator.
    big += "{\"durationMs\":0.5}]";
    const fs::path path = benchDir() / ("import-big-" + std::to_string(::getpid()) + ".db");
    removeDb(path);
    Harness h(path);
    for (auto _ : state) {
        // Does not use wait(), which would go on to fetch the result; here the failure is the
        // expected outcome and is only asked for.
        auto task = h.service->importFromJsonString(big);
        h.loop.runUntil([&] { return task.isReady(); }, 600000);
        if (!task.failed()) state.SkipWithError("a broken document was accepted");
    }
    if (h.wait(h.service->getTotalCount()) != 0) state.SkipWithError("rows were stored");
    state.counters["MB"] = static_cast<double>(big.size()) / 1e6;
    removeDb(path);
}
BENCHMARK(BM_ImportBroken200MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Deleting one dictation, from the older part of the history.
void BM_DeleteOne(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    auto& h = harness(rows);
    // Starts at offset 90,000 of 100,000. The offset grows by one per round while the rows behind
    // a deleted one move up, so the deletions hit every second row.
    std::int64_t at = rows * 9 / 10;
    for (auto _ : state) {
        state.PauseTiming();
        // Finding the id is left out of the timing, which then covers the delete alone.
        auto page = h.wait(h.service->getDictations(1, at++));
        state.ResumeTiming();
        h.wait(h.service->deleteDictation(page.at(0).id()));
    }
}
BENCHMARK(BM_DeleteOne)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Pruning "90 days" (all but the last ~12,000 rows of the 100,000-row
// history over two years, ~50,000 of the 1,000,000 over five) and clearing
// all, each on a fresh copy of the fixture.
void BM_Prune(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const bool clear = state.range(1) != 0;
    const fs::path path = benchDir() / ("prune-" + std::to_string(::getpid()) + ".db");
    std::int64_t deleted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        removeDb(path);
        // Copies the untouched fixture, not the shared working copy. fixture() may have to build
        // first and then leaves no current loop, so it has to come before this run's Harness.
        fs::copy_file(fixture(rows), path);
        auto h = std::make_unique<Harness>(path);
        const std::int64_t before = h->wait(h->service->getTotalCount());
        state.ResumeTiming();
        if (clear) h->wait(h->service->clearAll());
        else deleted = h->wait(h->service->pruneOldDictations(std::string("90 days")));
        state.PauseTiming();
        // The clearing task's own result is not used; the figure is the row count before minus the
        // count after, worked out while the clock is stopped.
        if (clear) deleted = before - h->wait(h->service->getTotalCount());
        h.reset();
        state.ResumeTiming();
    }
    state.SetLabel(clear ? "clear all" : "prune 90 days");
    state.counters["deleted"] = static_cast<double>(deleted);
    removeDb(path);
}
BENCHMARK(BM_Prune)->Args({100000, 0})->Args({100000, 1})->Args({1000000, 0})->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_FileSize(benchmark::State& state) {
    const fs::path path = fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(fs::file_size(path));
    state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
    state.counters["MB_per_100k"] = static_cast<double>(fs::file_size(path)) / 1e6 * 100000 / state.range(0);
}
// The one-time recount of a database written under the earlier word rule:
// the first opening after the update, on a copy without the rule's mark
// (range 1: 0 = the figures hold already, 1 = every row's are stale).
void BM_RecountAtOpening(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const fs::path copy = benchDir() / ("recount-" + std::to_string(rows) + "-" + std::to_string(::getpid()) + ".db");
    for (auto _ : state) {
        state.PauseTiming();
        removeDb(copy);
        fs::copy_file(fixture(rows), copy);
        sqlite3* db = nullptr;
        sqlite3_open(copy.string().c_str(), &db);
        sqlite3_exec(db, "DELETE FROM quelvar_word_rule", nullptr, nullptr, nullptr);
        // 1: every row's figures stale (a history in a script without spaces).
        if (state.range(1))
            sqlite3_exec(db, "DROP TRIGGER trg_dictations_au; UPDATE dictations SET word_count = 1, wpm = 1",
                         nullptr, nullptr, nullptr);
        sqlite3_close(db);
        state.ResumeTiming();
        Harness h(copy);  // opens, and counts again
    }
    removeDb(copy);
}
BENCHMARK(BM_RecountAtOpening)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK(BM_FileSize)->Arg(100000)->Arg(1000000)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
