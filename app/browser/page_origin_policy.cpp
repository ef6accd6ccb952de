/*
 * Compares origins for both permission answers: the address is reduced to its origin by originOf
 * and must equal the engine's origin exactly. The log line uses the same reduction.
 */
#include "browser/page_origin_policy.h"

#include "models/speech_engine.h"

namespace quelvar {

namespace {

bool isEngineOrigin(std::string_view url, std::string_view engineOrigin) {
    // Before a page is loaded there may be no engine origin; nothing matches then.
    if (engineOrigin.empty()) return false;
    const std::string origin = originOf(url);
    return !origin.empty() && origin == engineOrigin;
}

}  // namespace

bool microphoneAllowed(std::string_view requestingUrl, std::string_view engineOrigin) {
    return isEngineOrigin(requestingUrl, engineOrigin);
}

NewWindowAction newWindowAction(std::string_view requestedUrl, std::string_view engineOrigin) {
    return isEngineOrigin(requestedUrl, engineOrigin) ? NewWindowAction::openInView : NewWindowAction::refuse;
}

std::string refusedWindowLogLine(std::string_view requestedUrl) {
    std::string origin = originOf(requestedUrl);
    // Without an origin just the scheme is named: data:text/html,x gives "data: address", and text
    // with no colon gives "no address".
    if (origin.empty()) {
        const auto colon = requestedUrl.find(':');
        origin = colon == std::string_view::npos ? std::string("no address")
                                                 : std::string(requestedUrl.substr(0, colon + 1)) + " address";
    }
    return "Browser: refused a new window of another site (" + origin + ")";
}

}  // namespace quelvar
