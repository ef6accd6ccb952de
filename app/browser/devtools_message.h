#pragma once
// One DevTools message from the browser, parsed once, where it is read (the
// channel's own thread, not the UI loop): the envelope with the untrusted-
// JSON reader, and the web messages it carries (the binding's payload,
// which is JSON, and a posted text that is itself JSON) along with it, so
// that nothing downstream parses the same bytes again.
#include <string_view>

#include "core/json.h"

namespace quelvar {

// The binding through which the page's window.chrome.webview.postMessage
// reaches the program.
inline constexpr const char* kWebMessageBinding = "__quelvarWebviewPost";

// The keys the parse adds to a web message's params in place of "payload":
// the posted value, and (when that value is a text holding JSON) its JSON.
inline constexpr const char* kPostedValueKey = "__postedValue";
inline constexpr const char* kPostedTextJsonKey = "__postedTextJson";

// The message, or a discarded value when it is not a JSON object (or nests
// too deep).
Json parseDevToolsMessage(std::string_view text);

}  // namespace quelvar
