/*
 * Forwards log lines to one replaceable function held in process-wide state, and drops them while
 * none is set.
 */
#include "core/debug_log.h"

namespace quelvar {

namespace {
std::function<void(const std::string&)>& sink() {
    // Built on first use, so logging during another file's static initialisation still finds a
    // constructed sink.
    static std::function<void(const std::string&)> s;
    return s;
}
}  // namespace

void debugLog(const std::string& line) {
    if (auto& s = sink()) s(line);
}

std::string describeError(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        // Not an exception type: the text below names it.
    }
    return "unknown error";
}

void setDebugSink(std::function<void(const std::string&)> s) { sink() = std::move(s); }

}  // namespace quelvar
