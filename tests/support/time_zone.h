#pragma once
// Runs a test in a named IANA time zone (native build only; the Windows
// build follows the system's zone, so zone-specific tests skip there).
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace quelvar::testing {

class TimeZoneOverride {
public:
    explicit TimeZoneOverride(const char* zone) {
#ifndef _WIN32
        if (const char* old = std::getenv("TZ")) _old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
#else
        (void)zone;
#endif
    }
    ~TimeZoneOverride() {
#ifndef _WIN32
        if (_old) ::setenv("TZ", _old->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
#endif
    }
    static bool supported() {
#ifdef _WIN32
        return false;
#else
        return true;
#endif
    }

private:
    std::optional<std::string> _old;
};

}  // namespace quelvar::testing

#define QUELVAR_REQUIRE_TZ()                                                                      \
    do {                                                                                        \
        if (!quelvar::testing::TimeZoneOverride::supported()) GTEST_SKIP() << "zone-specific"; \
    } while (0)
