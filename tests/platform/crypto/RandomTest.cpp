#include "platform/crypto/Random.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using platform::crypto::Random;

TEST(RandomTest, BytesHaveTheAskedLengthAndDiffer) {
    EXPECT_TRUE(Random::bytes(0).empty());
    const std::string a = Random::bytes(32), b = Random::bytes(32);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);  // 2^-256 chance of a false failure
}

TEST(RandomTest, UniformStaysBelowTheBoundAndReachesEveryValue) {
    EXPECT_EQ(Random::uniform(0), 0u);
    EXPECT_EQ(Random::uniform(1), 0u);
    std::set<uint32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const uint32_t v = Random::uniform(6);
        ASSERT_LT(v, 6u);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 6u);        // a missing value has probability below 1e-150
    const uint32_t big = 0x80000001u;  // the bound where modulo bias would be worst
    for (int i = 0; i < 200; ++i) ASSERT_LT(Random::uniform(big), big);
}

}  // namespace
