/*
 * Throws std::invalid_argument when the context has no history store, instead of dereferencing a
 * null pointer.
 */
#include "views/page.h"

#include <stdexcept>

namespace quelvar {

HistoryDatabaseService& requireHistory(const PageContext& context) {
    if (!context.history) throw std::invalid_argument("this page reads the history store, and none was given");
    return *context.history;
}

}  // namespace quelvar
