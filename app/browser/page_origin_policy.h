#pragma once
// What the engine's browser lets a page do, by origin, on both backends: only
// the origin of the page this program loaded (the engine's own site) gets the
// microphone and may open a new window, which then opens in the view; every
// other origin, and every address without one (file:, data:, javascript:),
// is refused.
#include <string>
#include <string_view>

namespace quelvar {

// The microphone for a request from `requestingUrl` (a page's address or
// origin) while `engineOrigin` is the origin of the page loaded.
bool microphoneAllowed(std::string_view requestingUrl, std::string_view engineOrigin);

enum class NewWindowAction { openInView, refuse };
NewWindowAction newWindowAction(std::string_view requestedUrl, std::string_view engineOrigin);

// The log line for a refused new window (names the origin, never the whole
// address, which may carry a page's private query).
std::string refusedWindowLogLine(std::string_view requestedUrl);

}  // namespace quelvar
