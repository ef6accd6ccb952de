/*
 * Parses one protocol message and, when it is a call of the page's binding, swaps its payload text
 * for the parsed value; other JSON objects pass through unchanged.
 */
#include "browser/devtools_message.h"

#include "core/untrusted_json.h"

namespace quelvar {

Json parseDevToolsMessage(std::string_view text) {
    Json message = parseUntrustedJson(text);
    if (message.is_discarded() || !message.is_object()) return Json(Json::value_t::discarded);
    auto method = message.find("method");
    auto params = message.find("params");
    if (method == message.end() || *method != "Runtime.bindingCalled" || params == message.end() ||
        !params->is_object())
        return message;
    auto name = params->find("name");
    auto payload = params->find("payload");
    if (name == params->end() || *name != kWebMessageBinding || payload == params->end() || !payload->is_string())
        return message;
    Json value = parseUntrustedJson(payload->get_ref<const std::string&>());
    // Erased only after the parse above, which reads the payload text in place.
    params->erase(payload);
    if (value.is_discarded()) return message;  // no posted value: not JSON
    // A payload of "{\"a\":1}", quotes included, is a string value, and its text parses again to
    // the object {"a":1}. Both forms are kept.
    if (value.is_string()) {
        Json inner = parseUntrustedJson(value.get_ref<const std::string&>());
        if (!inner.is_discarded()) (*params)[kPostedTextJsonKey] = std::move(inner);
    }
    (*params)[kPostedValueKey] = std::move(value);
    return message;
}

}  // namespace quelvar
