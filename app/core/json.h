#pragma once
// JSON values of the module. Objects keep their keys in insertion order, so a
// rewrite of the settings file leaves unknown keys where they were.
#include <nlohmann/json.hpp>

namespace quelvar {
using Json = nlohmann::ordered_json;
}
