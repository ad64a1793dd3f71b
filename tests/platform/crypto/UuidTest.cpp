/*
 * Checks that Uuid::create returns distinct strings in the upper-case version-4 form. A generator
 * installed with setGenerator replaces create's output until it is removed, while Uuid::random
 * keeps using the random source. The fixture's TearDown removes any generator, so a failing test
 * cannot leave one installed for the next test.
 */
#include "platform/crypto/Uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using platform::crypto::Uuid;

// "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX", upper-case hex, Y in 8, 9, A, B.
bool hasPlatformForm(const std::string& u) {
    if (u.size() != 36) return false;
    for (size_t i = 0; i < u.size(); ++i) {
        const char c = u[i];
        // Positions 8, 13, 18 and 23 are the hyphens of the 8-4-4-4-12 grouping.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    // Index 14 holds the version digit and index 19 the variant digit.
    return u[14] == '4' && (u[19] == '8' || u[19] == '9' || u[19] == 'A' || u[19] == 'B');
}

class UuidTest : public ::testing::Test {
protected:
    void TearDown() override { Uuid::setGenerator(nullptr); }
};

TEST_F(UuidTest, RandomUuidsHaveThePlatformFormAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 500; ++i) {
        const std::string u = Uuid::create();
        ASSERT_TRUE(hasPlatformForm(u)) << u;
        seen.insert(u);
    }
    EXPECT_EQ(seen.size(), 500u);
}

TEST_F(UuidTest, InjectedGeneratorGivesAFixedSequenceUntilRemoved) {
    int n = 0;
    Uuid::setGenerator([&n] { return "00000000-0000-4000-8000-00000000000" + std::to_string(++n); });
    EXPECT_EQ(Uuid::create(), "00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(Uuid::create(), "00000000-0000-4000-8000-000000000002");
    EXPECT_NE(Uuid::random(), "00000000-0000-4000-8000-000000000003");  // the random source stays reachable
    Uuid::setGenerator(nullptr);
    EXPECT_NE(Uuid::create(), "00000000-0000-4000-8000-000000000003");
    // n stays at 2, which shows that neither random() nor create() after removal called the
    // generator.
    EXPECT_EQ(n, 2);
}

}  // namespace
