/*
 * Checks how the IP-location and geocoding address readers choose an address. An environment
 * variable comes first, then a stored user default, then the built-in address. Both services run
 * the same five cases, each in a fresh temporary application root. An address whose scheme is not
 * http(s), or that has no host, is refused and the next source is used.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/foundation/UserDefaults.h"
#include "src/app/core/BackendSettings.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace app::core;

TEST(LocationSettingsTest, ServiceAddressesComeFromTheEnvironmentThenTheDefaultsThenTheFixtureBackend) {
    struct Service {
        const char* name;
        std::function<std::string()> read;
        const char* env;
        const char* key;
        const char* builtIn;
    };
    const Service services[] = {
        {"IP location", IpLocationURL, kIpLocationURLEnv, kIpLocationURLKey, kDefaultIpLocationURL},
        {"geocoding", GeocodingURL, kGeocodingURLEnv, kGeocodingURLKey, kDefaultGeocodingURL},
    };
    struct Case {
        const char* name;
        const char* env;     // null: unset
        const char* stored;  // null: none
        std::string expected;
    };
    for (const Service& s : services) {
        // The stored https case shows that a trailing "/" is dropped, so ".../lookup/" reads back
        // as ".../lookup". In the "not http" case both the environment and the stored value are
        // refused, so the built-in address is answered.
        const Case cases[] = {
            {"nothing set", nullptr, nullptr, s.builtIn},
            {"stored https address", nullptr, "https://geo.example.invalid/lookup/",
             "https://geo.example.invalid/lookup"},
            {"environment wins", "http://127.0.0.1:9/x", "https://geo.example.invalid/y", "http://127.0.0.1:9/x"},
            {"not http", "ftp://geo.example.invalid/x", "file:///etc/passwd", s.builtIn},
            {"no host", nullptr, "http:///x", s.builtIn},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(s.name) + ": " + c.name);
            tvapp::test::TempAppRoot root;
            // The variable is always either set or cleared, so a value inherited from the process
            // environment cannot decide a case. It is cleared again after the read.
            if (c.env) ::setenv(s.env, c.env, 1);
            else ::unsetenv(s.env);
            if (c.stored) platform::UserDefaults::standardUserDefaults()->setObject(s.key, c.stored);
            EXPECT_EQ(s.read(), c.expected);
            ::unsetenv(s.env);
        }
    }
}

}  // namespace
