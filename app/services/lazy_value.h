#pragma once
// A value loaded by a function at its first read and freely assignable
// afterwards; the services use it for preferences read from the settings
// file once per process.
#include <optional>
#include <utility>

namespace quelvar {

template <typename T>
class LazyValue {
public:
    using Loader = T (*)();
    explicit constexpr LazyValue(Loader loader) : _loader(loader) {}

    const T& get() {
        if (!_value) _value = _loader();
        return *_value;
    }
    LazyValue& operator=(T value) {
        _value = std::move(value);
        return *this;
    }
    bool loaded() const { return _value.has_value(); }
    // Forgets the value so the next read loads it again.
    void unload() { _value.reset(); }

private:
    Loader _loader;
    std::optional<T> _value;
};

}  // namespace quelvar
