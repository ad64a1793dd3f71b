// Addresses as the log shows them: a query or a user part, which may carry a token or a
// password, never reaches it.
#include "platform/foundation/LoggedUrl.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LoggedUrlTest, AnAddressKeepsItsPlaceAndLosesItsQueryAndUserPart) {
    struct Case {
        std::string url;
        std::string logged;
    };
    const Case cases[] = {
        {"http://tv.example/live/1.m3u8", "http://tv.example/live/1.m3u8"},
        {"https://tv.example:8443/live/1.m3u8?token=abc&t=1", "https://tv.example:8443/live/1.m3u8?\u2026"},
        {"http://user:pass@tv.example/v.mp4#t=3", "http://tv.example/v.mp4"},
        {"http://tv.example/a@b/v.mp4", "http://tv.example/a@b/v.mp4"},
        {"file:///tmp/clip%20one.mov", "file:///tmp/clip%20one.mov"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::urlForLog(c.url), c.logged) << c.url;
}

TEST(LoggedUrlTest, EveryAddressInATextIsShownThatWay) {
    EXPECT_EQ(platform::hideUrlSecrets("Opening http://a.example/x.m3u8?key=1 failed; 'https://u:p@b.example/y?z' too"),
              "Opening http://a.example/x.m3u8?\u2026 failed; 'https://b.example/y?\u2026' too");
    EXPECT_EQ(platform::hideUrlSecrets("no address here: a://"), "no address here: a://");
    EXPECT_EQ(platform::hideUrlSecrets("http://x.example?q=1"), "http://x.example?\u2026");
}

}  // namespace
