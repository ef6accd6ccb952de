#pragma once
// The backup formats: reading a JSON document of dictations, and writing
// records as JSON or CSV.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "models/dictation_item.h"

namespace quelvar::history {

// A JSON document of dictations: whether it is an array, how many elements
// it has, and the records of the elements that are objects. Objects without
// an id get distinct ones (the current millisecond, then "-2", "-3", ...).
// Throws on text that is not JSON and on objects whose fields have the wrong
// JSON types.
struct DecodedDictations {
    bool isArray = false;
    std::size_t elementCount = 0;
    std::vector<DictationItem> items;
};
DecodedDictations decodeDictations(std::string_view text);

std::string csvText(const std::vector<DictationItem>& items);
std::string jsonText(const std::vector<DictationItem>& items);

}  // namespace quelvar::history
