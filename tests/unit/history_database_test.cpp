// The history database: opening, location, legacy data, listing, search,
// counting, replace, delete, clear and pruning, on real SQLite files.
#include <algorithm>
#include <iterator>
#include <sstream>

#include "history_test_support.h"
#include "services/history/rows.h"
#include "services/history/search.h"

using namespace quelvar;
using namespace quelvar::testing;
namespace fs = std::filesystem;

namespace {

// The fixture supplies what the cases share: dbPath, cwd, support, nowMicros, the log lines and
// the service that open() hands back by reference. Tests change these members before calling
// open() to set the scene, and moving nowMicros forward makes stored rows older for pruning.
class HistoryDatabaseTest : public HistoryFixture {};

// Times are in microseconds, so a minute is 60,000,000 and a day 86,400,000,000. A day does not
// fit in 32 bits, hence the LL literal and the 64-bit type.
constexpr std::int64_t kMinute = 60LL * 1000000;
constexpr std::int64_t kDay = 24 * 60 * kMinute;

}  // namespace

// Opening is lazy: open() only gives a service object, and the first awaited request creates the
// file and its schema. That is why ftsAvailable() is false before database() has run and true
// after it.
TEST_F(HistoryDatabaseTest, OpeningCreatesTheSchemaOnceAndLogsThePath) {
    auto& db = open();
    EXPECT_FALSE(db.ftsAvailable());  // nothing opened yet
    await(db.database());
    EXPECT_TRUE(db.ftsAvailable());
    EXPECT_EQ(logLines().front(), "[HistoryDB] Quelvar database path: " + platform::pathToUtf8(dbPath));

    // A second, plain connection reads the file as it is on disk, so the schema is checked without
    // going through the service.
    RawDb raw(dbPath);
    EXPECT_EQ(raw.scalar("PRAGMA user_version"), "1");
    EXPECT_EQ(raw.scalar("PRAGMA journal_mode"), "wal");
    for (const char* name : {"dictations", "idx_dictations_timestamp", "dictations_fts", "trg_dictations_ai",
                             "trg_dictations_ad", "trg_dictations_au"})
        EXPECT_EQ(raw.count(std::string("SELECT COUNT(*) FROM sqlite_master WHERE name = '") + name + "'"), 1) << name;
    // The stored CREATE statement is searched for the tokenizer and for the id column being
    // UNINDEXED. Without the latter, a search for a number could match a row by its id instead of
    // by its text.
    EXPECT_NE(raw.scalar("SELECT sql FROM sqlite_master WHERE name = 'dictations_fts'").find("unicode61"),
              std::string::npos);
    EXPECT_NE(raw.scalar("SELECT sql FROM sqlite_master WHERE name = 'dictations_fts'").find("id UNINDEXED"),
              std::string::npos);

    // Later requests reuse the open database: no second opening.
    await(db.getTotalCount());
    // The path line is logged once per opening, so counting it counts the openings. Other tests in
    // this suite use the same measure.
    await(db.database());
    EXPECT_EQ(linesStartingWith("[HistoryDB] Quelvar database path: "), 1);
}

TEST_F(HistoryDatabaseTest, TwoFirstRequestsShareOneOpening) {
    auto& db = open();
    // Both requests are made before either is awaited, so the second one arrives without a
    // finished opening to rely on. One path line in the log shows that it joined the first opening
    // rather than starting its own.
    auto a = db.getTotalCount();
    auto b = db.getDictations(30, 0);
    EXPECT_EQ(await(std::move(a)), 0);
    EXPECT_TRUE(await(std::move(b)).empty());
    EXPECT_EQ(linesStartingWith("[HistoryDB] Quelvar database path: "), 1);
}

TEST_F(HistoryDatabaseTest, DatabaseFolderFollowsAppDataThenSupportFolderThenCurrentDirectory) {
    const fs::path roaming = root.path() / "roaming";
    const fs::path supportDir = root.path() / "support";
    fs::create_directories(root.path() / "blocked");
    // A plain file with the folder's name makes it impossible to create the folder there, which
    // sets up the last case below.
    writeText(root.path() / "blocked" / "Quelvar", "a file where the folder should be");

    // In the first case the nested folder does not exist yet, so its parents must be created too.
    // In the last case a support folder is given but not used: when the folder under APPDATA
    // cannot be made, the choice goes straight to the current directory.
    struct Case {
        const char* name;
        std::optional<fs::path> appData;
        std::optional<fs::path> support;
        fs::path expected;
    } cases[] = {
        {"APPDATA set", roaming / "nested", supportDir, roaming / "nested" / "Quelvar" / "quelvar.db"},
        {"support folder", std::nullopt, supportDir, supportDir / "Quelvar" / "quelvar.db"},
        {"no folder known", std::nullopt, std::nullopt, cwd / "quelvar.db"},
        {"folder cannot be made", root.path() / "blocked", supportDir, cwd / "quelvar.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnvOverride env("APPDATA", c.appData ? std::optional(platform::pathToUtf8(*c.appData)) : std::nullopt);
        support = c.support;
        auto o = options();
        // With no explicit path the service has to work out the location itself. A path left in
        // the options would decide it beforehand.
        o.databasePath.reset();
        auto& db = open(o);
        await(db.insertDictation(item("1", "hello", nowMicros)));
        EXPECT_TRUE(fs::is_regular_file(c.expected));
        EXPECT_EQ(await(db.getTotalCount()), 1);
        // The service is ended before its file is removed, as Windows does not let an open
        // database file be deleted. The removal matters because the last two cases expect the same
        // path, and a leftover file would satisfy the existence check by itself. The reference db
        // must not be used after this.
        service.reset();
        fs::remove(c.expected);
    }
}

TEST_F(HistoryDatabaseTest, InsertListAndCountNewestFirstWithPaging) {
    auto& db = open();
    for (int i = 0; i < 5; ++i)
        await(db.insertDictation(item(std::to_string(i), "text " + std::to_string(i), nowMicros + i * kMinute)));

    // Five rows one minute apart come back newest first, so id 4 leads. With a limit of 2, offset
    // 4 gives the short last page, offset 5 lands exactly on the end and 50 lies far past it; both
    // of these give an empty page and no error.
    struct Case {
        std::int64_t limit, offset;
        std::vector<std::string> expected;
    } cases[] = {
        {30, 0, {"4", "3", "2", "1", "0"}},
        {2, 0, {"4", "3"}},
        {2, 2, {"2", "1"}},
        {2, 4, {"0"}},
        {2, 5, {}},
        {2, 50, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(await(db.getDictations(c.limit, c.offset))), c.expected) << c.limit << "/" << c.offset;
    EXPECT_EQ(await(db.getTotalCount()), 5);
    // The first page with the count, in one job: whole and searched.
    const HistoryPage whole = await(db.getFirstPage(2));
    EXPECT_EQ(ids(whole.rows), (std::vector<std::string>{"4", "3"}));
    EXPECT_EQ(whole.total, 5);
    // The page and total made in one job must equal what the two separate calls return for the
    // same search, so the two ways of asking cannot drift apart.
    const HistoryPage searched = await(db.getFirstPage(30, std::string("text 3")));
    EXPECT_EQ(ids(searched.rows), ids(await(db.getDictations(30, 0, std::string("text 3")))));
    EXPECT_EQ(searched.total, await(db.getTotalCount(std::string("text 3"))));

    // The record comes back whole, with its timestamp cut to milliseconds.
    await(db.insertDictation(item("micro", "three small words", nowMicros + kDay + 589793, 801, false)));
    // This row is a day newer than the others, so a page of one row at offset 0 must return it.
    auto first = await(db.getDictations(1, 0)).at(0);
    EXPECT_EQ(first.id(), "micro");
    EXPECT_EQ(first.text(), "three small words");
    // The column holds milliseconds: 589,793 microseconds are cut to 589 ms and read back as
    // 589,000. The value is cut, not rounded, which would have given 590,000.
    EXPECT_EQ(first.timestamp(), nowMicros + kDay + 589000);
    EXPECT_FALSE(first.autoPasted());
    EXPECT_EQ(first.durationMs(), 801);
    // Three words in 801 ms make 3 * 60,000 / 801 = 224.7 words a minute, which is rounded to 225;
    // cutting it would give 224.
    EXPECT_EQ(first.wpm(), 225);

    RawDb raw(dbPath);
    // The word count and rate are stored columns, worked out when the row is written, and the flag
    // is stored as 0 or 1.
    EXPECT_EQ(raw.scalar("SELECT word_count || '/' || wpm || '/' || auto_pasted FROM dictations WHERE id = 'micro'"),
              "3/225/0");
}

// The service opens the file first and the table is swapped behind its back afterwards. Done the
// other way round, the opening would meet the foreign table while still setting up its own schema.
TEST_F(HistoryDatabaseTest, RowsWithNullColumnsReadWithDefaultsAndBadTimestampsFailTheRead) {
    auto& db = open();
    await(db.database());
    {
        // The inner scope closes this connection before the service reads again.
        RawDb raw(dbPath);
        // A table from another writer that allows NULLs.
        raw.exec("DROP TABLE dictations");
        // Dropping a table in SQLite drops its triggers as well, so the rows added below do not
        // reach the full-text table. The test therefore reads without a search.
        raw.exec("CREATE TABLE dictations (id TEXT PRIMARY KEY, text TEXT, timestamp INTEGER NOT NULL, "
                 "auto_pasted INTEGER, duration_ms INTEGER, word_count INTEGER, wpm INTEGER)");
        raw.exec("INSERT INTO dictations (id, text, timestamp, auto_pasted, duration_ms) VALUES "
                 "('a', NULL, 1000, NULL, NULL), ('b', 'x', 2000, 0, 5), ('c', 'y', 3000, 2, 5)");
    }
    // Newest first puts c at index 0, b at 1 and a at 2. Row a holds the NULLs: its text reads as
    // empty, its duration as 0 and its pasted flag as true, the same default that the column has
    // in the legacy tables below.
    auto items = await(db.getDictations(10, 0));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_FALSE(items[0].autoPasted());  // 2 is not 1
    EXPECT_FALSE(items[1].autoPasted());
    EXPECT_EQ(items[2].text(), "");
    EXPECT_TRUE(items[2].autoPasted());
    EXPECT_EQ(items[2].durationMs(), 0);
    // The stored 1000 is in milliseconds and becomes 1,000,000 microseconds.
    EXPECT_EQ(items[2].timestamp(), 1000000);

    {
        RawDb raw(dbPath);
        // As microseconds this would be 9,000,000,000,000,000,000, which still fits in a signed
        // 64-bit integer. An overflow check on the multiplication would not catch it, so the error
        // has to come from a limit on the time itself.
        raw.exec("INSERT INTO dictations (id, text, timestamp) VALUES ('far', 'z', 9000000000000000)");
    }
    // One unreadable row fails the whole page instead of being left out, so a caller never gets a
    // list that is silently short.
    EXPECT_NE(failure(db.getDictations(10, 0)).find("out of range"), std::string::npos);
    EXPECT_EQ(await(db.getTotalCount()), 4);  // counting does not read records
}

TEST_F(HistoryDatabaseTest, MatchExpressionQuotesEveryWordAsAPrefix) {
    // The input is split at white space, and each word is put in double quotes with a star after
    // it, so FTS5 treats it as a prefix. Quotes inside a word are doubled: a lone quote becomes
    // two quotes within the outer pair, four in all. Inside quotes NEAR, AND, brackets and stars
    // lose their meaning as query syntax.
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        {"hello wor", R"x("hello"* "wor"*)x"},
        {"  hello \t\n wor  ", R"x("hello"* "wor"*)x"},
        {"say \"hi\"", R"x("say"* """hi"""*)x"},
        {"\"", R"x(""""*)x"},
        {"NEAR(a b) AND c*", R"x("NEAR(a"* "b)"* "AND"* "c*"*)x"},
        {"caf\xC3\xA9\xE2\x80\x83" "bar", "\"caf\xC3\xA9\"* \"bar\"*"},  // em space separates
    };
    for (const auto& c : cases) EXPECT_EQ(history::matchExpression(c.input), c.expected) << c.input;
    // Trimming covers more than ASCII blanks: the next-line character U+0085 and the ideographic
    // space U+3000 are removed as well, while blanks between words stay.
    EXPECT_EQ(history::trimSearch(" \t\xC2\x85 x y \xE3\x80\x80"), "x y");
    EXPECT_EQ(history::trimSearch("   "), "");
}

namespace {

// Two lists are needed because the two ways of searching differ by design: the index matches word
// beginnings in any order, the substring match needs the typed characters in one run. Ids are
// listed newest first.
struct SearchCase {
    const char* query;
    std::vector<std::string> withIndex;    // ids found through the full-text table
    std::vector<std::string> bySubstring;  // ids found by the substring match
};

// The rows are stored in this order, each a minute later than the one before, so a higher id is
// newer. That is why expected lists read 2, 1 and 4, 3.
const std::vector<std::pair<std::string, std::string>> kSearchRows = {
    {"1", "Hello world, this is a test"},
    {"2", "hello wor"},
    {"3", "Café au lait 100% sure"},
    {"4", "snake_case and 50%off"},
    {"5", "She said \"quote\" twice"},
    {"6", "Árvore ÉCOLE"},
    {"7", "Meeting at 3 pm في المكتب"},
    {"8", "हिन्दी में क्षत्रिय लिखा"},
    {"9", "שלום עולם"},
};

// Punctuation explains most differences. The tokenizer drops it, so "lait)" finds the word lait
// through the index, yet no text contains those five characters in a run. In reverse, a lone
// percent sign has no token for the index to find, but occurs in rows 3 and 4. The substring match
// folds the case of ASCII letters only, so école does not meet ÉCOLE there.
const SearchCase kSearchCases[] = {
    {"hello wor", {"2", "1"}, {"2", "1"}},
    {"wor hello", {"2", "1"}, {}},  // words in any order only through the index
    {"HELLO", {"2", "1"}, {"2", "1"}},
    {"cafe", {"3"}, {}},  // diacritics removed by the tokenizer only
    {"école", {"6"}, {}},  // non-ASCII case folded by the tokenizer only
    {"100%", {"3"}, {"3"}},
    {"%", {}, {"4", "3"}},  // a literal percent sign
    {"_", {}, {"4"}},               // a literal underscore
    {"\"quote\"", {"5"}, {"5"}},
    {"\"", {}, {"5"}},
    {"*", {}, {}},
    {"NEAR(hello", {}, {}},
    {"hello AND", {}, {}},
    {"(world)", {"1"}, {}},
    {"wor\x01ld", {}, {}},
    {"\xFF\xFE", {}, {}},
    {"lait)", {"3"}, {}},
    {"test\"", {"1"}, {}},
    // Right-to-left and shaped scripts, as typed or pasted (logical order).
    {"المكتب", {"7"}, {"7"}},
    {"في المكتب", {"7"}, {"7"}},
    {"المكتب meeting", {"7"}, {}},
    {"क्षत्रिय", {"8"}, {"8"}},
    {"हिन्दी", {"8"}, {"8"}},
    {"עולם", {"9"}, {"9"}},
};

}  // namespace

TEST_F(HistoryDatabaseTest, SearchByIndexAndBySubstringNeverFails) {
    for (bool withoutIndex : {false, true}) {
        SCOPED_TRACE(withoutIndex ? "substring" : "index");
        auto o = options();
        o.withoutFullText = withoutIndex;
        // The second pass needs a file of its own. The first has already given its file a
        // full-text table and nine rows, which would spoil both the availability check and the
        // counts.
        if (withoutIndex) o.databasePath = root.path() / "plain.db";
        auto& db = open(o);
        await(db.database());
        EXPECT_EQ(db.ftsAvailable(), !withoutIndex);
        std::int64_t t = nowMicros;
        // The addition yields the new value, so the first row is stored at one minute past
        // nowMicros and no two rows share a time. With equal times the expected order would rest
        // on the tie rule too.
        for (const auto& [id, text] : kSearchRows) await(db.insertDictation(item(id, text, t += kMinute)));

        for (const auto& c : kSearchCases) {
            const auto& expected = withoutIndex ? c.bySubstring : c.withIndex;
            auto found = await(db.getDictations(30, 0, std::string(c.query)));
            // FTS5 may not find a phrase that only the substring match does;
            // what it finds must be right and nothing may fail.
            EXPECT_EQ(ids(found), expected) << c.query;
            // The count must agree with the list for the same search, so both have to choose the
            // same way of matching, odd input included.
            EXPECT_EQ(await(db.getTotalCount(std::string(c.query))), static_cast<std::int64_t>(expected.size()))
                << c.query;
        }
        // Text no table can hold: embedded NUL, a very long query.
        for (const std::string& odd : {std::string("hel\0lo", 6), std::string(100000, 'x'), std::string(5000, '"')}) {
            // The length passed for the first string keeps the embedded NUL, which a plain literal
            // would end at. The last string is made only of quotes, each of which has to be
            // doubled in a match expression. An empty result is the right answer for all three,
            // not an error.
            EXPECT_TRUE(await(db.getDictations(30, 0, odd)).empty());
            EXPECT_EQ(await(db.getTotalCount(odd)), 0);
        }
        // Blank searches are no search.
        for (const char* blank : {"", "   ", "\t\n"}) {
            // Text that is blank after trimming must take the unfiltered path. Passed on as a
            // search, it would leave the index without a single word to look for.
            EXPECT_EQ(await(db.getDictations(30, 0, std::string(blank))).size(), kSearchRows.size());
            EXPECT_EQ(await(db.getTotalCount(std::string(blank))), static_cast<std::int64_t>(kSearchRows.size()));
        }
        // Paging applies to search results.
        EXPECT_EQ(ids(await(db.getDictations(1, 1, std::string("hello")))), std::vector<std::string>{"1"});
    }
    // Once from the creation of the new file, once from the completion step.
    EXPECT_EQ(linesStartingWith("[HistoryDB] FTS5 setup notice (fallback to LIKE): "), 2);
}

TEST_F(HistoryDatabaseTest, AFailingFullTextQueryFallsBackToTheSubstringMatch) {
    auto& db = open();
    await(db.insertDictation(item("1", "Hello world", nowMicros)));
    // The index has to be in use at this point. Otherwise the searches below would take the
    // substring path from the start and prove nothing about falling back.
    ASSERT_TRUE(db.ftsAvailable());
    {
        RawDb raw(dbPath);
        // The table with the _data suffix is where FTS5 keeps the index itself. Emptying it leaves
        // the full-text table in the schema, so the service still tries it and the query fails
        // while running.
        raw.exec("DELETE FROM dictations_fts_data");  // a damaged index
    }
    // The search is one that both ways can answer: "hello wor" is a run of characters in "Hello
    // world" once case is ignored. Words in another order would be lost in the fallback.
    EXPECT_EQ(ids(await(db.getDictations(30, 0, std::string("hello wor")))), std::vector<std::string>{"1"});
    EXPECT_EQ(await(db.getTotalCount(std::string("hello wor"))), 1);
    // A search without a match must give 0 here, not every row and not the error of the failed
    // index query.
    EXPECT_EQ(await(db.getTotalCount(std::string("hello xyz"))), 0);
}

TEST_F(HistoryDatabaseTest, RowsStoredBeforeTheIndexExistedBecomeSearchable) {
    auto o = options();
    // The first service runs without full text, so its row goes into a file that has no index to
    // record it.
    o.withoutFullText = true;
    auto& first = open(o);
    await(first.insertDictation(item("old", "remember the milk", nowMicros)));
    EXPECT_FALSE(first.ftsAvailable());

    auto& db = open();
    await(db.insertDictation(item("new", "milk again", nowMicros + kMinute)));
    EXPECT_TRUE(db.ftsAvailable());
    // Both rows are found by a prefix. The older one can only be there because the opening with
    // full text filled the new index from the rows already stored.
    EXPECT_EQ(ids(await(db.getDictations(30, 0, std::string("mil")))), (std::vector<std::string>{"new", "old"}));
    EXPECT_EQ(await(db.getTotalCount(std::string("remem"))), 1);

    // A later opening does not index them twice.
    auto& again = open();
    // Two rows hold the word. If this third opening filled the index again, the same rows would be
    // counted more than once.
    EXPECT_EQ(await(again.getTotalCount(std::string("milk"))), 2);
}

TEST_F(HistoryDatabaseTest, AReplacedRowLeavesNoTraceInSearch) {
    // Debian's engine leaves recursive triggers off on a plain connection;
    // the replace must not depend on them.
    {
        // This checks the premise of the test on a separate file. In SQLite, a row removed by
        // REPLACE fires delete triggers only if recursive triggers are on; with them off, an index
        // kept by triggers alone would hold on to the old words.
        RawDb raw(root.path() / "probe.db");
        EXPECT_EQ(raw.scalar("PRAGMA recursive_triggers"), "0");
    }
    for (bool engineDefault : {true, false}) {
        SCOPED_TRACE(engineDefault ? "recursive triggers off" : "recursive triggers on");
        auto o = options();
        o.keepEngineTriggerDefault = engineDefault;
        auto& db = open(o);
        // Both passes use the same file, so the row left by the first has to go before the second
        // begins.
        await(db.clearAll());
        await(db.insertDictation(item("1", "alpha words here", nowMicros, 1000)));
        // The id is the same but text, time, duration and flag all differ, so a replace that
        // missed one of these would show in the checks below.
        await(db.insertDictation(item("1", "beta two", nowMicros + kMinute, 60000, false)));

        EXPECT_EQ(await(db.getTotalCount()), 1);
        EXPECT_EQ(await(db.getTotalCount(std::string("alpha"))), 0);
        EXPECT_TRUE(await(db.getDictations(30, 0, std::string("alpha"))).empty());
        EXPECT_EQ(await(db.getTotalCount(std::string("beta"))), 1);
        auto stored = await(db.getDictations(30, 0));
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].text(), "beta two");
        EXPECT_EQ(stored[0].timestamp(), nowMicros + kMinute);
        EXPECT_EQ(stored[0].durationMs(), 60000);
        EXPECT_FALSE(stored[0].autoPasted());
        RawDb raw(dbPath);
        // The searches above could hide a stale entry, for instance by joining it to the stored
        // row. Counting the full-text table directly shows whether the old entry is really gone.
        EXPECT_EQ(raw.count("SELECT COUNT(*) FROM dictations_fts"), 1);
        EXPECT_EQ(raw.scalar("SELECT word_count || '/' || wpm FROM dictations"), "2/20");
    }
}

TEST_F(HistoryDatabaseTest, DeleteAndClearAll) {
    auto& db = open();
    for (int i = 0; i < 4; ++i)
        await(db.insertDictation(item(std::to_string(i), "word " + std::to_string(i), nowMicros + i * kMinute)));
    await(db.deleteDictation("2"));
    // Deleting an id that is not stored counts as success and changes nothing.
    await(db.deleteDictation("no such id"));
    EXPECT_EQ(ids(await(db.getDictations(30, 0))), (std::vector<std::string>{"3", "1", "0"}));
    EXPECT_EQ(await(db.getTotalCount(std::string("word"))), 3);

    await(db.clearAll());
    EXPECT_EQ(await(db.getTotalCount()), 0);
    EXPECT_EQ(await(db.getTotalCount(std::string("word"))), 0);
    RawDb raw(dbPath);
    EXPECT_EQ(raw.count("SELECT COUNT(*) FROM dictations_fts"), 0);
    // Emptying both tables must not cost the schema its delete trigger, or later deletes would
    // leave their words in the index.
    EXPECT_EQ(raw.count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'trg_dictations_ad'"), 1);

    // Triggers still work after the bulk delete.
    await(db.insertDictation(item("x", "after clearing", nowMicros)));
    await(db.deleteDictation("x"));
    // The plain connection opened before the insert sees the current state, as a new statement
    // outside a transaction reads the latest committed data.
    EXPECT_EQ(raw.count("SELECT COUNT(*) FROM dictations_fts"), 0);
}

TEST_F(HistoryDatabaseTest, AFileThatIsNotADatabaseFailsTheOperationsAndIsKept) {
    // The file is 4,096 bytes of one letter, so it lacks the header with which an SQLite database
    // begins, and the engine refuses it.
    const std::string garbage(4096, 'x');
    writeText(dbPath, garbage);
    auto& db = open();
    // Two requests at once share the one failed opening.
    auto count = db.getTotalCount();
    auto insert = db.insertDictation(item("1", "a", nowMicros));
    EXPECT_FALSE(failure(std::move(count)).empty());
    EXPECT_FALSE(failure(std::move(insert)).empty());
    EXPECT_EQ(linesStartingWith("[HistoryDB] Quelvar database path: "), 1);
    // A file that cannot be opened belongs to the user and must stay byte for byte as it was,
    // neither replaced by a new database nor removed.
    EXPECT_EQ(readText(dbPath), garbage);
    EXPECT_FALSE(db.ftsAvailable());

    // Each later request tries the whole opening again.
    const int before = linesStartingWith("[HistoryDB] Quelvar database path: ");
    EXPECT_FALSE(failure(db.getDictations(30, 0)).empty());
    EXPECT_EQ(linesStartingWith("[HistoryDB] Quelvar database path: "), before + 1);

    fs::remove(dbPath);
    // The same service object recovers as soon as the obstacle is gone, so a failed opening must
    // not be remembered as the final state.
    EXPECT_EQ(await(db.getTotalCount()), 0);
    EXPECT_TRUE(db.ftsAvailable());

    // A folder where the file should be.
    dbPath = root.path() / "folder.db";
    fs::create_directories(dbPath);
    auto& other = open();
    // Here the path exists but is a folder, so opening fails for another reason than bad content,
    // and again as a failed task.
    EXPECT_FALSE(failure(other.database()).empty());
}

TEST_F(HistoryDatabaseTest, WithoutALoopOperationsFailInsteadOfThrowing) {
    auto& db = open();
    Loop::setCurrent(nullptr);
    auto task = db.getTotalCount();
    // The task is already failed when it is returned, so it is inspected directly; with no current
    // loop there is nothing to await it on. Callers can thus handle this like other failures,
    // without a try block around the call.
    EXPECT_TRUE(task.failed());
    Loop::setCurrent(&loop);
    // Once a loop is set the same service works, so the refused request has left nothing half
    // opened.
    EXPECT_EQ(await(db.getTotalCount()), 0);
}

// --- Legacy data ---

TEST_F(HistoryDatabaseTest, LegacyDatabaseIsCopiedWithItsCompanionsOnlyWhenThereIsNone) {
    const fs::path roaming = root.path() / "roaming";
    const fs::path legacy = roaming / "com.example" / "orvandel" / "mirelund.db";
    fs::create_directories(legacy.parent_path());
    {
        // An older database in write-ahead mode whose row is still only in
        // its -wal file, and without a full-text table.
        RawDb raw(legacy);
        // SQLite normally moves the contents of the -wal file into the database when the last
        // connection closes. This switch stops that, and the autocheckpoint setting below stops it
        // during the writes, so the row stays in the companion file.
        sqlite3_db_config(raw.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        raw.exec("PRAGMA journal_mode = WAL");
        raw.exec("PRAGMA wal_autocheckpoint = 0");
        raw.exec("CREATE TABLE dictations (id TEXT PRIMARY KEY, text TEXT NOT NULL, timestamp INTEGER NOT NULL, "
                 "auto_pasted INTEGER NOT NULL DEFAULT 1, duration_ms INTEGER NOT NULL DEFAULT 0, "
                 "word_count INTEGER NOT NULL DEFAULT 0, wpm INTEGER NOT NULL DEFAULT 0)");
        raw.exec("INSERT INTO dictations (id, text, timestamp) VALUES ('legacy', 'from the old program', 1000)");
    }
    // This is the premise of the test: if the -wal file were empty, copying the main file alone
    // would be enough and the companions would go unchecked.
    ASSERT_GT(fs::file_size(legacy.string() + "-wal"), 0u);
    fs::remove(legacy.string() + "-shm");  // a companion that is absent is skipped

    auto o = options();
    o.databasePath.reset();
    auto& db = open(o);
    const fs::path target = roaming / "Quelvar" / "quelvar.db";
    // Finding the row by search proves two things at once: the -wal file came along with the main
    // file, and the index was built for a table that never had one.
    EXPECT_EQ(ids(await(db.getDictations(30, 0, std::string("old progr")))), std::vector<std::string>{"legacy"});
    EXPECT_TRUE(fs::exists(legacy));  // the source stays
    EXPECT_GT(fs::file_size(legacy.string() + "-wal"), 0u);
    auto log = logLines();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "[HistoryDB] Migrating legacy SQLite database from " + platform::pathToUtf8(legacy) + " to " +
                            platform::pathToUtf8(target) + "..."),
              log.end());
    EXPECT_EQ(linesStartingWith("[HistoryDB] Migration of legacy database successful."), 1);

    // With quelvar.db present nothing is copied again.
    service.reset();
    {
        RawDb raw(legacy);
        // The row is added to the source after the copy. A second copy would bring it over and
        // make the total below 2 instead of 1.
        raw.exec("INSERT INTO dictations (id, text, timestamp) VALUES ('later', 'x', 2000)");
    }
    auto& again = open(o);
    EXPECT_EQ(await(again.getTotalCount()), 1);
    EXPECT_EQ(linesStartingWith("[HistoryDB] Migrating legacy SQLite database"), 1);
}

TEST_F(HistoryDatabaseTest, LegacyDatabaseInTheSupportFolderAndACopyFailure) {
    // This time the old file lies directly in the support folder, while the new database is still
    // created under roaming, so where to look for old data and where to store new data are decided
    // separately.
    support = root.path() / "support";
    fs::create_directories(*support);
    {
        RawDb raw(*support / "mirelund.db");
        raw.exec("CREATE TABLE dictations (id TEXT PRIMARY KEY, text TEXT NOT NULL, timestamp INTEGER NOT NULL, "
                 "auto_pasted INTEGER NOT NULL DEFAULT 1, duration_ms INTEGER NOT NULL DEFAULT 0, "
                 "word_count INTEGER NOT NULL DEFAULT 0, wpm INTEGER NOT NULL DEFAULT 0)");
        raw.exec("INSERT INTO dictations (id, text, timestamp) VALUES ('s', 'support copy', 1000)");
    }
    auto o = options();
    o.databasePath.reset();
    EXPECT_EQ(await(open(o).getTotalCount()), 1);
    EXPECT_TRUE(fs::exists(root.path() / "roaming" / "Quelvar" / "quelvar.db"));

    // A target that cannot be written: the notice, then the opening fails
    // on its own (no database can be made there either).
    o.databasePath = root.path() / "missing-folder" / "quelvar.db";
    auto& db = open(o);
    EXPECT_FALSE(failure(db.database()).empty());
    // The failed copy is logged as a notice and does not end the opening. The error the caller
    // sees comes from the attempt to open the database that follows.
    EXPECT_EQ(linesStartingWith("[HistoryDB] Legacy database copy notice: "), 1);
}

namespace {

// The values are joined into the JSON without escaping, so callers must pass text free of quotes
// and backslashes. The time carries no zone.
std::string legacyJson(const std::string& id, const std::string& text) {
    return R"({"id":")" + id + R"(","text":")" + text +
           R"(","timestamp":"2025-03-14T09:26:53.589","autoPasted":true,"durationMs":1500})";
}

}  // namespace

TEST_F(HistoryDatabaseTest, LegacyJsonHistoryIsImportedOnceWithoutOverwriting) {
    const fs::path json = cwd / "history.json";
    const fs::path backup = cwd / "history.json.migrated_bak";
    writeText(backup, "an older backup");
    // Four array elements, of which two are records. The number and the string are passed over
    // without an error, though the log line checked at the end counts all four.
    writeText(json, "[" + legacyJson("kept", "from json") + "," + legacyJson("new", "fresh words") + ",42,\"x\"]");
    {
        auto& db = open();
        await(db.database());
        RawDb raw(dbPath);
        // The first opening has imported both records and renamed the file. Emptying the table and
        // writing the file again lets the second opening import into a table whose contents the
        // test decides.
        raw.exec("DELETE FROM dictations");
    }
    // The file is taken (again) at the next opening; a stored row wins.
    writeText(json, "[" + legacyJson("kept", "from json") + "," + legacyJson("new", "fresh words") + ",42,\"x\"]");
    {
        RawDb raw(dbPath);
        // The row has the same id as a record in the file but other text. Its very early time also
        // puts it after the imported record in the list, so items[1] is the stored one.
        raw.insert("kept", "stored text", 5);
    }
    auto& db = open();
    auto items = await(db.getDictations(30, 0));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id(), "new");
    EXPECT_EQ(items[0].text(), "fresh words");
    EXPECT_EQ(items[0].durationMs(), 1500);
    EXPECT_EQ(items[1].text(), "stored text");
    EXPECT_EQ(await(db.getTotalCount(std::string("fresh"))), 1);
    EXPECT_FALSE(fs::exists(json));
    EXPECT_NE(readText(backup), "an older backup");  // replaced
    // One line for each of the two openings: the first import does not keep a later file from
    // being taken.
    EXPECT_EQ(linesStartingWith("[HistoryDB] Migrating 4 items from history.json..."), 2);
    EXPECT_EQ(linesStartingWith("[HistoryDB] Migration complete."), 2);
}

TEST_F(HistoryDatabaseTest, LegacyJsonEdgeCases) {
    // Three outcomes are told apart. Valid JSON is renamed even if it holds no record; a blank
    // file stays without a notice; a file that cannot be read as records stays with a notice. In
    // the cases with a wrong type a good record stands first and still no row is stored, so an
    // import is all or nothing.
    struct Case {
        const char* name;
        std::string content;
        bool renamed;
        std::int64_t rows;
        bool notice;
    } cases[] = {
        {"empty array", "[]", true, 0, false},
        {"object", R"({"id":"1"})", true, 0, false},
        {"blank", " \n\t ", false, 0, false},
        {"invalid JSON", "[{\"id\":", false, 0, true},
        {"invalid UTF-8", "[{\"id\":\"\xFF\"}]", false, 0, true},
        {"number as id", R"([{"id":"a","text":"ok"},{"id":5}])", false, 0, true},
        {"fraction as duration", R"([{"id":"a","durationMs":1.5}])", false, 0, true},
        {"only other values", "[1, null, [2]]", true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Database and backup of the previous case are removed, so rows and the renamed file can
        // only come from the case at hand. The service was ended at the bottom of the loop, before
        // its file goes.
        fs::remove(dbPath);
        fs::remove(cwd / "history.json.migrated_bak");
        writeText(cwd / "history.json", c.content);
        // The log runs on through all cases, so the check compares against the count from before
        // this opening.
        const int notices = linesStartingWith("[HistoryDB] Legacy migration notice: ");
        auto& db = open();
        EXPECT_EQ(await(db.getTotalCount()), c.rows);
        EXPECT_EQ(fs::exists(cwd / "history.json"), !c.renamed);
        EXPECT_EQ(fs::exists(cwd / "history.json.migrated_bak"), c.renamed);
        EXPECT_EQ(linesStartingWith("[HistoryDB] Legacy migration notice: "), notices + (c.notice ? 1 : 0));
        // A file kept for a later try must be unchanged, not cut short or rewritten.
        if (!c.renamed) {
            EXPECT_EQ(readText(cwd / "history.json"), c.content);
        }
        service.reset();
    }
    // A file kept for a retry is taken once it is readable.
    writeText(cwd / "history.json", "[" + legacyJson("late", "finally") + "]");
    EXPECT_EQ(await(open().getTotalCount()), 1);
    EXPECT_FALSE(fs::exists(cwd / "history.json"));
}

// --- Retention ---

TEST_F(HistoryDatabaseTest, PruningKeepsExactlyThePeriodOfTheOption) {
    // Two rows lie a minute to either side of the cutoff, so a period that is wrong by more than a
    // minute, in either direction, changes the result.
    struct Case {
        const char* option;
        int days;
    } cases[] = {{"7 days", 7}, {"30 days", 30}, {"90 days", 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        auto& db = open();
        await(db.clearAll());
        const std::int64_t period = c.days * kDay;
        await(db.insertDictation(item("inside", "stays", nowMicros - period + kMinute)));
        await(db.insertDictation(item("outside", "goes", nowMicros - period - kMinute)));
        await(db.insertDictation(item("ancient", "goes too", nowMicros - 400 * kDay)));
        // The return value is the number of rows deleted: the one just past the cutoff and the one
        // 400 days old.
        EXPECT_EQ(await(db.pruneOldDictations(std::string(c.option))), 2);
        EXPECT_EQ(ids(await(db.getDictations(30, 0))), std::vector<std::string>{"inside"});
        EXPECT_EQ(await(db.getTotalCount(std::string("goes"))), 0);
        // A second run finds nothing left to delete. It also adds no log line: six prunings in
        // this test leave three lines, as counted at the end.
        EXPECT_EQ(await(db.pruneOldDictations(std::string(c.option))), 0);
    }
    auto log = logLines();
    const std::string expected = "[HistoryDB] Pruned 2 old dictations older than 7 days (cutoff: " +
                                 datetime::formatIsoLocal(nowMicros - 7 * kDay) + ").";
    EXPECT_NE(std::find(log.begin(), log.end(), expected), log.end());
    EXPECT_EQ(linesStartingWith("[HistoryDB] Pruned "), 3);
}

TEST_F(HistoryDatabaseTest, PruningOptionComesFromTheArgumentOrTheSettingsFile) {
    const fs::path settings = root.path() / "local" / "Quelvar" / "settings.json";
    // The row is 100 days old, past each period named here, so whether it goes depends only on
    // which option is found. A missing or empty argument leads to the file; a non-empty one is
    // final, even if unknown. A value that is not a string, or a file that cannot be parsed,
    // deletes nothing.
    struct Case {
        const char* name;
        std::optional<std::string> argument;
        std::optional<std::string> settingsText;  // none: no file
        std::int64_t deleted;
    } cases[] = {
        {"keep forever", std::string("Keep forever"), std::nullopt, 0},
        {"no option, no file", std::nullopt, std::nullopt, 0},
        {"empty option, no file", std::string(""), std::nullopt, 0},
        {"unknown option", std::string("Keep a while"), std::nullopt, 0},
        {"stored option", std::nullopt, R"({"historyRetention":"7 days"})", 1},
        {"empty option uses the file", std::string(""), R"({"historyRetention":"30 days"})", 1},
        {"argument wins", std::string("Keep forever"), R"({"historyRetention":"7 days"})", 0},
        {"stored number", std::nullopt, R"({"historyRetention":7})", 0},
        {"stored null", std::nullopt, R"({"historyRetention":null})", 0},
        {"damaged file", std::nullopt, "{not json", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings file of the previous case must not answer for a case that expects none.
        // Removing a file that is not there is no error.
        fs::remove(settings);
        if (c.settingsText) writeText(settings, *c.settingsText);
        auto& db = open();
        await(db.clearAll());
        await(db.insertDictation(item("old", "old", nowMicros - 100 * kDay)));
        EXPECT_EQ(await(db.pruneOldDictations(c.argument)), c.deleted);
        EXPECT_EQ(await(db.getTotalCount()), 1 - c.deleted);
    }
}

TEST_F(HistoryDatabaseTest, PruningManyRowsKeepsTheIndexInStep) {
    auto& db = open();
    std::string json = "[";
    // The import is a quick way to store 2,000 rows. They carry no timestamp and are stamped with
    // the current nowMicros, and all share one word so that a single search can count them.
    for (int i = 0; i < 2000; ++i) {
        if (i) json += ',';
        json += R"({"id":")" + std::to_string(i) + R"(","text":"word)" + std::to_string(i % 10) + R"( common"})";
    }
    json += "]";
    await(db.importFromJsonString(json));  // all stamped "now"
    await(db.insertDictation(item("young", "common young", nowMicros + 5 * kDay)));
    // After ten days the cutoff for "7 days" lies at day 3. The imported rows are from day 0 and
    // go; the young row is from day 5, five days old, and stays.
    nowMicros += 10 * kDay;
    EXPECT_EQ(await(db.pruneOldDictations(std::string("7 days"))), 2000);
    EXPECT_EQ(await(db.getTotalCount(std::string("common"))), 1);
    RawDb raw(dbPath);
    // The index must shrink with the table. Entries left behind would not show in the total above
    // if the count joined them to the stored rows.
    EXPECT_EQ(raw.count("SELECT COUNT(*) FROM dictations_fts"), 1);
}

TEST_F(HistoryDatabaseTest, SearchTextLongerThanTheLikePatternLimit) {
    for (bool withoutIndex : {false, true}) {
        SCOPED_TRACE(withoutIndex ? "substring" : "index");
        auto o = options();
        o.withoutFullText = withoutIndex;
        // Each pass has its own file, so the substring pass works on a database without a
        // full-text table.
        o.databasePath = root.path() / (withoutIndex ? "plain.db" : "fts.db");
        auto& db = open(o);
        await(db.insertDictation(item("long", std::string(60000, 'A') + " tail", nowMicros)));
        await(db.insertDictation(item("short", "a few words", nowMicros + kMinute)));
        // SQLite refuses LIKE patterns above 50,000 bytes by default, and this query is one byte
        // longer. It is in lower case while the stored run is in upper case, so the way used
        // instead must also ignore the case of ASCII letters.
        const std::string query(50001, 'a');
        EXPECT_EQ(ids(await(db.getDictations(30, 0, query))), std::vector<std::string>{"long"});
        EXPECT_EQ(await(db.getTotalCount(query)), 1);
    }
}

TEST_F(HistoryDatabaseTest, AWriteWaitsWhileAnotherProgramHoldsTheFile) {
    auto& db = open();
    await(db.database());
    RawDb other(dbPath);
    // BEGIN IMMEDIATE takes the write lock at once. In write-ahead mode there can be one writer at
    // a time, so the service's insert has to wait until this transaction ends.
    other.exec("BEGIN IMMEDIATE");
    other.exec("INSERT INTO dictations (id, text, timestamp) VALUES ('theirs', 'x', 1)");
    auto insert = db.insertDictation(item("mine", "kept", nowMicros));
    // Still waiting for the lock after a while, not failed at once.
    EXPECT_FALSE(loop.runUntil([&] { return insert.isReady(); }, 300));
    // The commit frees the lock and the waiting insert goes through, so the total holds the other
    // program's row and the service's own.
    other.exec("COMMIT");
    await(std::move(insert));
    EXPECT_EQ(await(db.getTotalCount()), 2);
}

TEST_F(HistoryDatabaseTest, ADamagedSearchIndexIsRebuiltAndWritesGoThrough) {
    auto& db = open();
    // The rows are 100, 99, 98, 97 and 96 days old, all beyond 90 days. The pruning further down
    // therefore takes every one still stored and spares the new row.
    for (int i = 0; i < 5; ++i)
        await(db.insertDictation(item(std::to_string(i), "hello number " + std::to_string(i),
                                      nowMicros - (100 - i) * kDay)));
    // The helper empties the index through a connection of its own, which is closed again before
    // the service's next write.
    auto damage = [&] {
        RawDb raw(dbPath);
        raw.exec("DELETE FROM dictations_fts_data");
    };
    damage();
    // The damage is met in the middle of a write, since removing the row also has to change the
    // index. The delete must still succeed, so the index is rebuilt on the way.
    await(db.deleteDictation("1"));
    EXPECT_EQ(linesStartingWith("[HistoryDB] The search index is damaged"), 1);
    // All four remaining rows are found, not just those written since the damage, so the new index
    // was filled from the stored texts.
    EXPECT_EQ(ids(await(db.getDictations(30, 0, std::string("hello")))),
              (std::vector<std::string>{"4", "3", "2", "0"}));
    damage();
    await(db.insertDictation(item("new", "hello again", nowMicros)));
    EXPECT_EQ(await(db.getTotalCount(std::string("hello"))), 5);
    damage();
    // Row 1 was deleted above, so four of the five old rows are left to prune.
    EXPECT_EQ(await(db.pruneOldDictations(std::string("90 days"))), 4);
    EXPECT_EQ(ids(await(db.getDictations(30, 0, std::string("hello")))), std::vector<std::string>{"new"});
    damage();
    await(db.clearAll());
    EXPECT_EQ(await(db.getTotalCount()), 0);
    RawDb raw(dbPath);
    EXPECT_EQ(raw.count("SELECT COUNT(*) FROM dictations_fts"), 0);
    // FTS5 takes this special insert as a command to compare the index with its content, and the
    // statement fails if they disagree. An empty table alone would not show leftovers inside the
    // index.
    raw.exec("INSERT INTO dictations_fts(dictations_fts) VALUES('integrity-check')");
    for (const char* name : {"trg_dictations_ai", "trg_dictations_ad", "trg_dictations_au"})
        EXPECT_EQ(raw.count(std::string("SELECT COUNT(*) FROM sqlite_master WHERE name = '") + name + "'"), 1);
}

TEST_F(HistoryDatabaseTest, DeletingOneDictationRemovesExactlyItsSearchRow) {
    // The texts are hard for a delete that looks up the index entry by its words: two have no
    // words at all, one is only punctuation, and two rows share the same text, so words alone
    // cannot tell them apart.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"empty", ""},
        {"blank", "  \t "},
        {"quotes", "He said \"stop\" and \"\"go\"\""},
        {"dash", "\xE2\x80\x94 - *"},
        {"apostrophe", "don't stop me now"},
        {"accents", "\xC3\x9Cn\xC3\xAF" "code W\xC3\xB6rds caf\xC3\xA9"},
        {"long", "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen"},
        {"same words", "don't stop me now"},
        {"out of step", "the index holds other words for this one"},
    };
    auto& db = open();
    std::int64_t t = nowMicros;
    for (const auto& [id, text] : rows) await(db.insertDictation(item(id, text, t += kMinute)));
    RawDb raw(dbPath);
    // Only the full-text table is changed, so this entry no longer holds the words of its
    // dictation. Deleting the dictation must still find the entry.
    raw.exec("UPDATE dictations_fts SET text = 'unrelated' WHERE id = 'out of step'");

    std::int64_t left = static_cast<std::int64_t>(rows.size());
    // The loop deletes one row at a time and compares both tables after each step, so an entry
    // missed or one taken too many shows at the id in the trace.
    for (const auto& [id, text] : rows) {
        SCOPED_TRACE(id);
        await(db.deleteDictation(id));
        --left;
        EXPECT_EQ(await(db.getTotalCount()), left);
        EXPECT_EQ(raw.count("SELECT COUNT(*) FROM dictations_fts"), left);
        EXPECT_EQ(raw.count("SELECT COUNT(*) FROM dictations_fts WHERE id = '" + id + "'"), 0);
        // The delete trigger has to be in place after each single delete, not just at the end.
        EXPECT_EQ(raw.count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'trg_dictations_ad'"), 1);
    }
    raw.exec("INSERT INTO dictations_fts(dictations_fts) VALUES('integrity-check')");
}

TEST_F(HistoryDatabaseTest, SearchPagesAgreeWhereverTheyAreRead) {
    // 3,000 rows in groups of ten with the same time; every 7th holds the
    // word. Early pages come from reading the newest rows, later ones from
    // the index: together they list every match once, in one order.
    auto& db = open();
    std::string json = "[";
    std::vector<std::pair<std::int64_t, int>> matches;  // (timestamp, position)
    for (int i = 0; i < 3000; ++i) {
        // Integer division gives ten neighbouring rows the same minute, so the order within a
        // group depends on the tie rule and page borders fall inside groups.
        const std::int64_t ts = nowMicros + (i / 10) * kMinute;
        const bool match = i % 7 == 0;
        if (match) matches.push_back({ts, i});
        // The stored word is "Needles" while the search is "needle", so a match needs both prefix
        // matching and case folding.
        json += std::string(i ? "," : "") + R"({"id":"r)" + std::to_string(i) + R"(","text":")" +
                (match ? "Needles" : "hay") + " row " + std::to_string(i) + R"(","timestamp":")" +
                datetime::formatIsoLocal(ts) + R"("})";
    }
    json += "]";
    EXPECT_EQ(await(db.importFromJsonString(json)), 3000);
    // The expected order is newest first and, at equal times, the order of import. Pages read in
    // different ways must settle ties alike, or a row at a page border would appear twice or not
    // at all.
    std::sort(matches.begin(), matches.end(),
              [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    std::vector<std::string> expected;
    for (const auto& m : matches) expected.push_back("r" + std::to_string(m.second));

    std::vector<std::string> paged;
    // Matches are the positions 0, 7 and so on up to 2996, which makes 429. That is 14 full pages
    // and one of 9, and the loop ends at the empty page at offset 450.
    for (std::int64_t offset = 0;; offset += 30) {
        auto page = ids(await(db.getDictations(30, offset, std::string("needle"))));
        if (page.empty()) break;
        paged.insert(paged.end(), page.begin(), page.end());
    }
    EXPECT_EQ(paged, expected);
    // A limit above the number of matches returns them all in one page, in the same order as the
    // pages put together.
    EXPECT_EQ(ids(await(db.getDictations(500, 0, std::string("needle")))),
              std::vector<std::string>(expected.begin(), expected.begin() + 429));
    EXPECT_EQ(await(db.getTotalCount(std::string("needle"))), 429);
    // A word of one row: every row is read, and the one match found.
    EXPECT_EQ(ids(await(db.getDictations(30, 0, std::string("1999")))), std::vector<std::string>{"r1999"});
}

TEST_F(HistoryDatabaseTest, CountsOfShortPrefixesAgreeWithTheIndex) {
    // Words that begin many terms are counted from the terms' own rows:
    // the counts must be those of the index's own query and of a plain
    // reading of the texts, also with gaps in the rowids.
    auto& db = open();
    // The letters give 26 * 5 = 130 terms that begin with w, and "Wide" adds one more once case is
    // folded. The short words with other first letters allow searches for two prefixes.
    std::vector<std::string> vocabulary;
    for (char a = 'a'; a <= 'z'; ++a)
        for (char b = 'a'; b <= 'e'; ++b) vocabulary.push_back(std::string("w") + a + b);
    for (const char* w : {"qa", "qb", "zz9", "7x", "7y", "Wide"}) vocabulary.push_back(w);
    // A fixed seed with unsigned arithmetic, which wraps in a defined way, gives the same texts on
    // every run. The shift drops the low bits, which vary least in a generator of this kind.
    std::uint32_t seed = 12345;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    std::vector<std::string> texts;
    std::string json = "[";
    for (int i = 0; i < 600; ++i) {
        std::string text;
        // A text has one to six words and is never empty, so an empty string can mark a deleted
        // row further down.
        for (int n = 1 + static_cast<int>(next() % 6); n > 0; --n)
            text += (text.empty() ? "" : " ") + vocabulary[next() % vocabulary.size()];
        texts.push_back(text);
        json += std::string(i ? "," : "") + R"({"id":"r)" + std::to_string(i) + R"(","text":")" + text + R"("})";
    }
    EXPECT_EQ(await(db.importFromJsonString(json + "]")), 600);
    // Every seventh row goes, 86 of the 600, which leaves 514 rows with gaps between their rowids.
    // A count that took the rowids to be unbroken would go wrong here.
    for (int i = 0; i < 600; i += 7) {
        await(db.deleteDictation("r" + std::to_string(i)));
        texts[static_cast<size_t>(i)].clear();
    }
    // This counts without SQLite: a text counts once if each searched word begins at least one of
    // its tokens, in whatever order. Two searched words may be met by the same token, and a
    // repeated word does not count the text twice.
    auto byReading = [&](std::vector<std::string> words) {
        std::int64_t n = 0;
        for (const auto& text : texts) {
            if (text.empty()) continue;
            std::string lower = text;
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            std::istringstream tokens(lower);
            std::vector<std::string> have{std::istream_iterator<std::string>(tokens), {}};
            bool all = true;
            for (const auto& w : words)
                all = all && std::any_of(have.begin(), have.end(), [&](const std::string& t) { return t.rfind(w, 0) == 0; });
            n += all;
        }
        return n;
    };
    RawDb raw(dbPath);
    // The last two searches are left to the index alone, as their words depend on the tokenizer: a
    // hyphen splits a word, and the accent is removed, which byReading does not imitate. The
    // search with "zq" must give 0, as no term begins that way.
    struct Case {
        const char* search;
        std::vector<std::string> words;  // as read (empty: compare with the index only)
    } cases[] = {
        {"w", {"w"}}, {"W", {"w"}}, {"  wa ", {"wa"}}, {"w q", {"w", "q"}}, {"q w", {"q", "w"}},
        {"w 7", {"w", "7"}}, {"w zq", {"w", "zq"}}, {"wid", {"wid"}}, {"w-q", {}}, {"w\xC3\xA9", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        const std::int64_t count = await(db.getTotalCount(std::string(c.search)));
        const std::string expr = HistoryDatabaseService::trimSearch(c.search);
        // The expression stands inside a single-quoted SQL string and only double quotes are
        // doubled in it, so a search added to the table must not contain an apostrophe.
        EXPECT_EQ(count, raw.count("SELECT COUNT(*) FROM dictations_fts WHERE dictations_fts MATCH '" +
                                   quelvar::history::matchExpression(expr) + "'"));
        if (!c.words.empty()) {
            EXPECT_EQ(count, byReading(c.words));
        }
    }
    // This keeps the comparisons from agreeing on trivial numbers: most of the 514 rows left must
    // hold a word that begins with w.
    EXPECT_GT(await(db.getTotalCount(std::string("w"))), 400);
}

TEST_F(HistoryDatabaseTest, WalkedPagesMatchAsTheIndexDoesInAnyScript) {
    // The newest rows are matched directly when their text is ASCII, and
    // through the tokenizer otherwise: either way the first pages are the
    // index's own, in its order.
    auto& db = open();
    // Some texts match only under the tokenizer's rules: an underscore, a hyphen or a dash ends a
    // word, so "NEEDLE_x" holds needle and x, while "7needle" is one word that begins with 7.
    // Accented and plain texts alternate, so one page needs both ways of matching.
    const char* texts[] = {"Needle row", "na\xC3\xAFve needle", "NEEDLE_x", "needle-case 7", "\xC3\x91" "eedle far",
                           "hay only",   "n33dle and x", "needless 77", "x needl\xC3\xA9", "hay\xE2\x80\x94needle",
                           "7needle",    "plain hay x"};
    std::string json = "[";
    // Three rows in a row share a time, so ties occur all through the pages. The row number at the
    // end of the text gives the search for 7 matches beyond those in the texts themselves.
    for (int i = 0; i < 400; ++i) {
        json += std::string(i ? "," : "") + R"({"id":"r)" + std::to_string(i) + R"(","text":")" + texts[i % 12] +
                " " + std::to_string(i) + R"(","timestamp":")" + datetime::formatIsoLocal(nowMicros + (i / 3) * kMinute) +
                R"("})";
    }
    EXPECT_EQ(await(db.importFromJsonString(json + "]")), 400);
    RawDb raw(dbPath);
    for (const char* search : {"needle", "NEE", "ne x", "naive", "needle 7", "eedle", "x", "7", "needl\xC3\xA9"}) {
        SCOPED_TRACE(search);
        std::vector<std::string> expected;
        sqlite3_stmt* s = nullptr;
        // The reference is the index's own query, ordered by time and then by rowid, the tie rule
        // the service has to follow. Its limit of 60 covers the two pages of 30 read below.
        sqlite3_prepare_v2(raw.handle(),
                           "SELECT d.id FROM dictations AS d JOIN dictations_fts AS f ON d.id = f.id "
                           "WHERE dictations_fts MATCH ? ORDER BY d.timestamp DESC, d.rowid LIMIT 60",
                           -1, &s, nullptr);
        const std::string expr = quelvar::history::matchExpression(search);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the statement does not
        // depend on how long the string lives.
        sqlite3_bind_text(s, 1, expr.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW) expected.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        auto paged = ids(await(db.getDictations(30, 0, std::string(search))));
        // The second page is compared together with the first, so a row repeated or lost where the
        // two meet would break the equality.
        auto second = ids(await(db.getDictations(30, 30, std::string(search))));
        paged.insert(paged.end(), second.begin(), second.end());
        EXPECT_EQ(paged, expected);
    }
}
