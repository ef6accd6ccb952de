#pragma once
// The one rule by which a settings file's text is read: by the module for
// its settings.json, and by the host for the file beside the program.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quelvar::settings_text {

// Deeper nesting than this marks the text as damaged: the settings are a
// flat object, and copying or writing a value recurses once per level.
constexpr int kMaxDepth = 64;

// The settings object, or none when the text is not JSON, is not an object or
// is nested deeper than kMaxDepth.
std::optional<nlohmann::ordered_json> parseObject(std::string_view text);

// A switch: the JSON true gives true, any other present value false;
// `whenAbsent` when the key is missing.
bool readSwitch(const nlohmann::ordered_json& object, const char* key, bool whenAbsent);

}  // namespace quelvar::settings_text
