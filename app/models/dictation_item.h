#pragma once
// One finished dictation: what was pasted, when, and how long speaking took.
// Word count and speed are derived from the text and the duration, never
// stored.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/json.h"

namespace quelvar {

// A present value of the wrong JSON type in a dictation's JSON form.
class DictationFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DictationItem {
public:
    DictationItem(std::string id, std::string text, std::int64_t timestampMicros, bool autoPasted,
                  std::int64_t durationMs);

    const std::string& id() const { return _id; }
    const std::string& text() const { return _text; }
    // The instant the record was made, in microseconds since the Unix epoch;
    // shown and exported in local time.
    std::int64_t timestamp() const { return _timestamp; }
    std::int64_t timestampMillis() const;
    bool autoPasted() const { return _autoPasted; }
    std::int64_t durationMs() const { return _durationMs; }

    int wordCount() const;
    int wpm() const;

    Json toJson() const;
    // Throws DictationFormatError when a present value has the wrong type.
    static DictationItem fromJson(const Json& map);

    bool operator==(const DictationItem&) const = default;

    // The rules on their own, for code that holds only text and duration.
    // The word count is text::countWords with the system's dictionary word
    // breaker.
    static int countWords(std::string_view text);
    static int wordsPerMinute(int wordCount, std::int64_t durationMs);

private:
    std::string _id;
    std::string _text;
    std::int64_t _timestamp;
    bool _autoPasted;
    std::int64_t _durationMs;
    // Derived from the text once: the screens read it every frame, and a
    // long text in a script of the dictionary breaker costs milliseconds.
    int _wordCount;
};

}  // namespace quelvar
