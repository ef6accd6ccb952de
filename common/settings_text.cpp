#include "settings_text.h"

namespace quelvar::settings_text {

namespace {
struct TooDeep {};
}  // namespace

std::optional<nlohmann::ordered_json> parseObject(std::string_view text) {
    try {
        // The parser itself does not recurse, but copying, writing and
        // comparing a value do, once per level: refuse deep text while reading.
        auto parsed = nlohmann::ordered_json::parse(
            text,
            [](int depth, nlohmann::ordered_json::parse_event_t, nlohmann::ordered_json&) {
                if (depth > kMaxDepth) throw TooDeep{};
                return true;
            },
            /*allow_exceptions=*/false);
        if (parsed.is_object()) return parsed;
    } catch (const TooDeep&) {
    } catch (const std::exception&) {
        // Allocation failures and the like read as damage, as an unreadable file does.
    }
    return std::nullopt;
}

bool readSwitch(const nlohmann::ordered_json& object, const char* key, bool whenAbsent) {
    auto it = object.find(key);
    if (it == object.end()) return whenAbsent;
    return it->is_boolean() && it->get<bool>();
}

}  // namespace quelvar::settings_text
