// Every named escape over the whole printable ASCII range, a character outside ASCII and the
// empty text: the kept characters are pinned byte for byte.
#include "src/sns/connectorkit/ServiceEscapes.h"

#include <gtest/gtest.h>

namespace {

using sns::services::ServiceEscape;
using sns::services::serviceEscape;

// Every printable ASCII character from space to tilde, in order; the raw string keeps the
// backslash and both quote marks literal.
constexpr std::string_view kPrintableAscii =
    R"( !"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\]^_`abcdefghijklmnopqrstuvwxyz{|}~)";

// The escape of kPrintableAscii when only letters, digits and "-._~" stay as they are, shared by
// both serializer rows; every other byte becomes "%" and two uppercase hex digits, so a space
// gives "%20".
constexpr std::string_view kOnlyUnreservedKept =
    "%20%21%22%23%24%25%26%27%28%29%2A%2B%2C-.%2F0123456789%3A%3B%3C%3D%3E%3F%40"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ%5B%5C%5D%5E_%60abcdefghijklmnopqrstuvwxyz%7B%7C%7D~";

// The sets differ only in which punctuation they keep; FlickrOAuth is the one row that also
// escapes "~", as "%7E".
TEST(ServiceEscapesTest, EachSetKeepsExactlyItsCharacters) {
    const struct {
        ServiceEscape set;
        std::string_view escapedAscii;
    } cases[] = {
        {ServiceEscape::PlatformUrl,
         "%20!%22#$%25&'()*+,-./0123456789:;%3C=%3E?@"
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ%5B%5C%5D%5E_%60abcdefghijklmnopqrstuvwxyz%7B%7C%7D~"},
        {ServiceEscape::FacebookSerializer, kOnlyUnreservedKept},
        {ServiceEscape::RenrenSerializer, kOnlyUnreservedKept},
        {ServiceEscape::RenrenValue,
         "%20!%22%23$%25%26'()*%2B%2C-.%2F0123456789%3A%3B%3C%3D%3E%3F%40"
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ%5B%5C%5D%5E_%60abcdefghijklmnopqrstuvwxyz%7B%7C%7D~"},
        {ServiceEscape::FlickrArgument,
         "%20!%22#$%25%26'()*+,-./0123456789:;%3C=%3E?@"
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ%5B%5C%5D%5E_%60abcdefghijklmnopqrstuvwxyz%7B%7C%7D~"},
        {ServiceEscape::FlickrOAuth,
         "%20%21%22%23%24%25%26%27%28%29%2A%2B%2C-.%2F0123456789%3A%3B%3C%3D%3E%3F%40"
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ%5B%5C%5D%5E_%60abcdefghijklmnopqrstuvwxyz%7B%7C%7D%7E"},
    };
    for (const auto& c : cases) {
        // The set's numeric value names the failing row in the report.
        SCOPED_TRACE(static_cast<int>(c.set));
        EXPECT_EQ(serviceEscape(kPrintableAscii, c.set), c.escapedAscii);
        // In every set, a character outside ASCII is escaped byte by byte over its three UTF-8
        // bytes.
        EXPECT_EQ(serviceEscape("中", c.set), "%E4%B8%AD");
        // Empty input gives empty output in every set.
        EXPECT_EQ(serviceEscape("", c.set), "");
    }
}

}  // namespace
