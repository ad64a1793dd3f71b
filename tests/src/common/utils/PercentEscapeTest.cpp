// The one percent-escape: every byte a table does not keep becomes "%XX" in upper case, the
// kept bytes stay, and each caller's table decides which those are.
#include "src/common/utils/PercentEscape.h"

#include <gtest/gtest.h>

namespace {

using common::utils::EscapeTable;
using common::utils::percentEscape;

TEST(PercentEscape, EscapesEveryByteItsTableDoesNotKeep) {
    constexpr auto unreserved = EscapeTable::alphanumericsAnd("-._~");
    constexpr auto lettersOnly = EscapeTable::alphanumericsAnd("");
    struct Case {
        const char* name;
        std::string text;
        const EscapeTable& table;
        std::string escaped;
    } cases[] = {
        {"Empty", "", unreserved, ""},
        {"KeptAsTheyAre", "AZaz09-._~", unreserved, "AZaz09-._~"},
        {"ExtrasOfAnotherTable", "a-b~", lettersOnly, "a%2Db%7E"},
        {"UpperCaseHexForEveryByte", std::string("\0 %\x7f\xff", 5), unreserved, "%00%20%25%7F%FF"},
        {"Utf8ByteByByte", "\xc3\xa9", unreserved, "%C3%A9"},
    };
    for (const Case& c : cases) EXPECT_EQ(percentEscape(c.text, c.table), c.escaped) << c.name;
}

}  // namespace
