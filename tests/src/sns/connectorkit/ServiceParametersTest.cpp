// The "name=value" parser in its modes: malformed pieces skipped or refused, values unescaped
// or kept, a bad escape always refused.
#include "src/sns/connectorkit/ServiceParameters.h"

#include <gtest/gtest.h>

namespace {

using sns::services::parseServiceParameters;
using sns::services::ServiceParameterRules;

// "name=value" pieces joined by "|" in the dictionary's order, or "(unreadable)".
std::string serviceParametersText(const std::optional<platform::DictRef>& parsed) {
    // A refused parse prints "(unreadable)", which keeps it apart from an empty dictionary, which
    // prints "".
    if (!parsed) return "(unreadable)";
    std::string text;
    for (const auto& entry : **parsed) {
        if (!text.empty()) text += '|';
        text += entry.key + "=" + entry.value.description();
    }
    return text;
}

// Each row gives the text, whether values are unescaped, and the expected result in skipping and
// in strict mode. In "a=1&b", skipping drops the "b" without "=" while strict refuses it all. A
// repeated name keeps its last value. A bad escape inside a value is refused in both modes, but a
// bare "%zz" piece is only skipped.
TEST(ServiceParametersTest, ReadsPiecesByTheRules) {
    const struct {
        std::string_view text;
        bool unescape;
        const char* skipping;
        const char* strict;
    } cases[] = {
        {"a=1&b", true, "a=1", "(unreadable)"},
        {"a=x%3Dy", true, "a=x=y", "a=x=y"},
        {"a=x%3Dy", false, "a=x%3Dy", "a=x%3Dy"},
        {"a=%E4%B8%AD", true, "a=中", "a=中"},
        {"=v", true, "=v", "=v"},
        {"a==b", true, "", "(unreadable)"},
        {"a=1&b=2&a=3", true, "a=3|b=2", "a=3|b=2"},
        {"%zz", true, "", "(unreadable)"},
        {"a=%zz&b=2", true, "(unreadable)", "(unreadable)"},
        {"a=%zz", false, "a=%zz", "a=%zz"},
        {"a=1&", true, "a=1", "(unreadable)"},
        {"", true, "", "(unreadable)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.unescape ? " unescaped" : " kept"));
        // These rows use the default separator, which splits them at "&".
        EXPECT_EQ(serviceParametersText(parseServiceParameters(c.text, {.unescapeValues = c.unescape})), c.skipping);
        EXPECT_EQ(serviceParametersText(parseServiceParameters(c.text, {.unescapeValues = c.unescape, .strict = true})),
                  c.strict);
    }
}

TEST(ServiceParametersTest, SplitsAtTheGivenSeparator) {
    // With ";" as the separator, "&" is just part of a value.
    EXPECT_EQ(serviceParametersText(parseServiceParameters("a=1;b=x&y", {.separator = ';'})), "a=1|b=x&y");
}

}  // namespace
