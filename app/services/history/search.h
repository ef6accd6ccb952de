#pragma once
// Searching the history: the words of a search text as a full-text
// expression, and the one choice of query (full-text index, LIKE or instr)
// that both the page and the count use.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/dictation_item.h"
#include "services/history/sqlite.h"

namespace quelvar::history {

// The search text trimmed of surrounding white space.
std::string trimSearch(std::string_view text);
// The FTS5 expression for a search text: every word a quoted prefix.
std::string matchExpression(std::string_view searchText);

// One page, newest first, whole or matching the search.
std::vector<DictationItem> listDictations(Connection& c, std::int64_t limit, std::int64_t offset,
                                          const std::optional<std::string>& searchQuery);
// The number of rows, whole or matching the search.
std::int64_t countDictations(Connection& c, const std::optional<std::string>& searchQuery);

}  // namespace quelvar::history
