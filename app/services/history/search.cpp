#include "services/history/search.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "core/unicode_text.h"
#include "services/history/rows.h"

namespace quelvar::history {

std::string trimSearch(std::string_view text) { return std::string(text::trimSpace(text)); }

std::string matchExpression(std::string_view searchText) {
    std::string expr;
    std::string piece;
    auto flush = [&] {
        if (piece.empty()) return;
        if (!expr.empty()) expr += ' ';
        expr += '"';
        for (char ch : piece) {
            if (ch == '"') expr += '"';
            expr += ch;
        }
        expr += "\"*";
        piece.clear();
    };
    size_t i = 0;
    while (i < searchText.size()) {
        size_t at = i;
        char32_t cp = text::nextCodePoint(searchText, i);
        if (text::isWordSeparator(cp)) flush();
        else piece.append(searchText.substr(at, i - at));
    }
    flush();
    return expr;
}

namespace {

// How rows are selected: all of them, by the full-text index, or by a
// literal substring (LIKE, or instr for texts beyond the LIKE pattern limit;
// both ignore ASCII case).
enum class Method { all, fullText, like, instr };

struct Plan {
    Method method = Method::all;
    std::string argument;  // bound as the first parameter, unless all
};

struct Queries {
    std::string page;   // then LIMIT ? OFFSET ?
    std::string count;
};

const Queries& queriesFor(Method method) {
    static const std::string columns(kItemColumns);
    static const Queries all{"SELECT " + columns + " FROM dictations ORDER BY timestamp DESC, rowid LIMIT ? OFFSET ?",
                             "SELECT COUNT(*) FROM dictations"};
    static const Queries fullText{
        "SELECT d.id, d.text, d.timestamp, d.auto_pasted, d.duration_ms "
        "FROM dictations AS d JOIN dictations_fts ON d.id = dictations_fts.id "
        "WHERE dictations_fts MATCH ? ORDER BY d.timestamp DESC, d.rowid LIMIT ? OFFSET ?",
        "SELECT COUNT(*) FROM dictations_fts WHERE dictations_fts MATCH ?"};
    static const Queries like{
        "SELECT " + columns + " FROM dictations WHERE text LIKE ? ESCAPE '\\' ORDER BY timestamp DESC, rowid LIMIT ? OFFSET ?",
        "SELECT COUNT(*) FROM dictations WHERE text LIKE ? ESCAPE '\\'"};
    static const Queries instr{"SELECT " + columns +
                                   " FROM dictations WHERE instr(lower(text), lower(?)) > 0 "
                                   "ORDER BY timestamp DESC, rowid LIMIT ? OFFSET ?",
                               "SELECT COUNT(*) FROM dictations WHERE instr(lower(text), lower(?)) > 0"};
    switch (method) {
        case Method::all: return all;
        case Method::fullText: return fullText;
        case Method::like: return like;
        case Method::instr: break;
    }
    return instr;
}

// "%text%" for LIKE with '\' as the escape character: the search text is
// matched literally.
std::string likePattern(std::string_view text) {
    std::string p = "%";
    for (char ch : text) {
        if (ch == '%' || ch == '_' || ch == '\\') p += '\\';
        p += ch;
    }
    p += '%';
    return p;
}

Plan substringPlan(Connection& c, const std::string& search) {
    std::string pattern = likePattern(search);
    if (static_cast<std::int64_t>(pattern.size()) <= sqlite3_limit(c.db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1))
        return {Method::like, std::move(pattern)};
    return {Method::instr, search};
}

// Runs `query(plan)` with the plan for the search text: the full-text index
// when there is one, and the substring match when there is none or the
// full-text query fails for any reason (a malformed expression, a damaged
// index).
template <typename Query>
auto withPlan(Connection& c, const std::optional<std::string>& searchQuery, Query query) {
    const std::string search = searchQuery ? trimSearch(*searchQuery) : std::string();
    if (search.empty()) return query(Plan{});
    if (c.fts) {
        try {
            return query(Plan{Method::fullText, matchExpression(search)});
        } catch (...) {
            // A search text the full-text index refuses falls back to the plain scan below.
        }
    }
    return query(substringPlan(c, search));
}

// The words of a search as the tokenizer reads them, when every word is
// plain ASCII letters and digits (then each is one token, folded to lower
// case); none otherwise.
std::optional<std::vector<std::string>> plainWords(std::string_view search) {
    std::vector<std::string> words;
    std::string piece;
    size_t i = 0;
    while (i <= search.size()) {
        const char32_t cp = i < search.size() ? text::nextCodePoint(search, i) : (++i, U' ');
        if (text::isWordSeparator(cp)) {
            if (!piece.empty()) words.push_back(std::move(piece));
            piece.clear();
        } else if (cp < 0x80 && std::isalnum(static_cast<unsigned char>(cp))) {
            piece += static_cast<char>(std::tolower(static_cast<unsigned char>(cp)));
        } else {
            return std::nullopt;
        }
    }
    if (words.empty()) return std::nullopt;
    return words;
}

// Whether an ASCII text holds, for every word, a token that begins with it,
// read as the unicode61 tokenizer reads ASCII: tokens are the runs of
// letters and digits, folded to lower case. None when the text has other
// bytes (the tokenizer joins letters beyond ASCII into tokens and folds
// them, so the full-text table decides then).
std::optional<bool> asciiMatch(std::string_view text, const std::vector<std::string>& words) {
    for (char ch : text)
        if (static_cast<unsigned char>(ch) >= 0x80) return std::nullopt;
    auto isTokenChar = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) != 0; };
    std::uint64_t seen = 0;  // one bit per word (a search has few)
    const std::uint64_t all = words.size() >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << words.size()) - 1;
    size_t i = 0;
    while (i < text.size() && seen != all) {
        if (!isTokenChar(text[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < text.size() && isTokenChar(text[i])) ++i;
        for (size_t k = 0; k < words.size() && k < 64; ++k) {
            const std::string& w = words[k];
            if ((seen >> k & 1) || w.size() > i - start) continue;
            size_t j = 0;
            while (j < w.size() && std::tolower(static_cast<unsigned char>(text[start + j])) == w[j]) ++j;
            if (j == w.size()) seen |= std::uint64_t(1) << k;
        }
    }
    return seen == all;
}

// The first pages of a full-text search, found by reading the history
// newest first, a window of rows at a time, until the page is full: as
// fast as the matches are common. The full-text query instead costs a
// look-up and a sort place per match, wherever it stands. A row whose text
// is ASCII is matched here when the words are plain; any other row goes
// through a TEMP full-text table with the same tokenizer and the same
// expression, so the matches are the index's. None when the rate of
// matches so far says the page would not fill within the budget (the
// search is rare enough for the index).
constexpr std::int64_t kWalkMaxRows = 4096;         // rows through the TEMP table
constexpr std::int64_t kWalkMaxPlainRows = 16384;   // rows matched here
constexpr std::int64_t kWalkMaxWanted = 300;

std::optional<std::vector<DictationItem>> pageByWalking(Connection& c, const std::string& expression,
                                                        const std::optional<std::vector<std::string>>& words,
                                                        std::int64_t limit, std::int64_t offset) {
    if (limit <= 0 || offset < 0 || limit + offset > kWalkMaxWanted) return std::nullopt;
    if (words && words->size() > 64) return std::nullopt;
    const std::int64_t wanted = limit + offset;
    const std::int64_t budget = words ? kWalkMaxPlainRows : kWalkMaxRows;
    c.exec("CREATE VIRTUAL TABLE IF NOT EXISTS temp.search_window "
           "USING fts5(text, content = '', tokenize = 'unicode61')");
    Transaction t(c, "BEGIN");  // one snapshot for every window
    std::vector<std::int64_t> found;  // rowids, in page order
    std::vector<std::int64_t> window;
    std::vector<char> matched;
    std::int64_t scanned = 0;
    std::int64_t throughTable = 0;
    std::int64_t size = 64;
    while (found.size() < static_cast<size_t>(wanted)) {
        if (scanned >= budget || throughTable >= kWalkMaxRows) return std::nullopt;
        window.clear();
        matched.clear();
        bool tableUsed = false;
        {
            auto rows = c.cached("SELECT rowid, text FROM dictations ORDER BY timestamp DESC, rowid LIMIT ? OFFSET ?");
            rows.bind(1, size).bind(2, scanned);
            while (rows.step()) {
                const std::optional<bool> here = words ? asciiMatch(rows.textView(1), *words) : std::nullopt;
                if (!here) {
                    if (!tableUsed) c.exec("INSERT INTO temp.search_window(search_window) VALUES ('delete-all')");
                    tableUsed = true;
                    auto add = c.cached("INSERT INTO temp.search_window(rowid, text) VALUES (?, ?)");
                    add.bind(1, static_cast<std::int64_t>(window.size())).bind(2, rows.textView(1));
                    add.run();
                    ++throughTable;
                }
                window.push_back(rows.integer(0));
                matched.push_back(here.value_or(false));
            }
        }
        if (window.empty()) break;  // the whole history was read
        if (tableUsed) {
            auto match = c.cached("SELECT rowid FROM temp.search_window WHERE search_window MATCH ?");
            match.bind(1, expression);
            while (match.step()) matched[static_cast<size_t>(match.integer(0))] = 1;
        }
        for (size_t i = 0; i < window.size() && found.size() < static_cast<size_t>(wanted); ++i)
            if (matched[i]) found.push_back(window[i]);
        scanned += static_cast<std::int64_t>(window.size());
        // Windows grow to 4,096 rows when matched here (each window skips
        // the rows before it again), to 1,024 through the table.
        size = std::min<std::int64_t>(size * 2, words && !tableUsed ? 4096 : 1024);
        // At the rate found so far, would the page fill within the budget?
        // A rare search stops after a few hundred rows and uses the index.
        const double rate = (static_cast<double>(found.size()) + 0.5) / static_cast<double>(scanned);
        if (found.size() < static_cast<size_t>(wanted) && static_cast<double>(wanted) / rate > budget)
            return std::nullopt;
    }
    std::vector<DictationItem> page;
    for (size_t i = static_cast<size_t>(offset); i < found.size(); ++i) {
        auto row = c.cached("SELECT " + std::string(kItemColumns) + " FROM dictations WHERE rowid = ?");
        row.bind(1, found[i]);
        if (row.step()) page.push_back(mapToDictationItem(row));
    }
    t.commit();
    return page;
}

// The count of a full-text search whose words begin many terms (a single
// letter begins hundreds), from the terms' own posting lists: the rows of
// each word's terms are united in a bitmap by rowid, and the words'
// bitmaps intersected. The index's prefix query merges the positions of
// every term as well, which costs several times more. None when the words
// are not plain, when they begin few terms (the index's count is as cheap
// then), or when the rowids are too sparse for a bitmap.
constexpr size_t kTermsForBitmap = 32;
constexpr std::int64_t kBitmapRowids = std::int64_t(1) << 27;  // 16 MB of bits

std::optional<std::int64_t> countByTerms(Connection& c, std::string_view search) {
    const auto words = plainWords(search);
    if (!words) return std::nullopt;
    c.exec("CREATE VIRTUAL TABLE IF NOT EXISTS temp.search_vocab USING fts5vocab(main, dictations_fts, row)");
    Transaction t(c, "BEGIN");  // one snapshot for the terms and their rows
    std::vector<std::vector<std::string>> terms;
    size_t termCount = 0;
    for (const std::string& word : *words) {
        // Terms that begin with the word: from the word up to the word with
        // its last byte raised (still ASCII), which sorts after them all.
        std::string end = word;
        ++end.back();
        auto s = c.cached("SELECT term FROM temp.search_vocab WHERE term >= ? AND term < ?");
        s.bind(1, word).bind(2, end);
        auto& list = terms.emplace_back();
        while (s.step()) list.push_back(s.text(0));
        termCount += list.size();
        if (list.empty()) return std::nullopt;  // the index says why
    }
    if (termCount < kTermsForBitmap) return std::nullopt;
    const std::int64_t lowest = c.scalar("SELECT rowid FROM dictations_fts ORDER BY rowid LIMIT 1");
    const std::int64_t highest = c.scalar("SELECT rowid FROM dictations_fts ORDER BY rowid DESC LIMIT 1");
    if (lowest < 0 || highest >= kBitmapRowids) return std::nullopt;

    const size_t blocks = static_cast<size_t>(highest / 64 + 1);
    std::vector<std::uint64_t> matches(blocks, ~std::uint64_t(0));
    std::vector<std::uint64_t> word(blocks);
    for (const auto& list : terms) {
        std::fill(word.begin(), word.end(), 0);
        auto rows = c.cached("SELECT rowid FROM dictations_fts WHERE dictations_fts MATCH ?");
        for (const std::string& term : list) {
            std::string phrase = "\"";
            for (char ch : term) {
                if (ch == '"') phrase += '"';
                phrase += ch;
            }
            phrase += '"';
            rows.bind(1, phrase);
            while (rows.step()) {
                const auto rowid = static_cast<std::uint64_t>(rows.integer(0));
                word[rowid / 64] |= std::uint64_t(1) << (rowid % 64);
            }
            rows.reset();
        }
        for (size_t i = 0; i < blocks; ++i) matches[i] &= word[i];
    }
    t.commit();
    std::int64_t total = 0;
    for (std::uint64_t bits : matches) total += __builtin_popcountll(bits);
    return total;
}

}  // namespace

std::vector<DictationItem> listDictations(Connection& c, std::int64_t limit, std::int64_t offset,
                                          const std::optional<std::string>& searchQuery) {
    return withPlan(c, searchQuery, [&](const Plan& plan) {
        if (plan.method == Method::fullText) {
            const auto words = plainWords(trimSearch(*searchQuery));
            if (auto page = pageByWalking(c, plan.argument, words, limit, offset)) return std::move(*page);
        }
        auto s = c.cached(queriesFor(plan.method).page);
        int next = 1;
        if (plan.method != Method::all) s.bind(next++, plan.argument);
        s.bind(next, limit).bind(next + 1, offset);
        std::vector<DictationItem> items;
        while (s.step()) items.push_back(mapToDictationItem(s));
        return items;
    });
}

std::int64_t countDictations(Connection& c, const std::optional<std::string>& searchQuery) {
    return withPlan(c, searchQuery, [&](const Plan& plan) -> std::int64_t {
        if (plan.method == Method::fullText) {
            std::optional<std::int64_t> count;
            try {
                count = countByTerms(c, trimSearch(*searchQuery));
            } catch (...) {
                // The index's own count below.
            }
            if (count) return *count;
        }
        auto s = c.cached(queriesFor(plan.method).count);
        if (plan.method != Method::all) s.bind(1, plan.argument);
        if (!s.step() || s.isNull(0)) return 0;
        return s.integer(0);
    });
}

}  // namespace quelvar::history
