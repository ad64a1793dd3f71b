#include "platform/foundation/NoDestructor.h"

#include <string>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

namespace {

int g_destructorRuns = 0;

struct Counted {
    Counted(std::string n, int v) : name(std::move(n)), value(v) {}
    ~Counted() { ++g_destructorRuns; }
    std::string name;
    int value;
};

struct Pair {
    int first;
    int second;
};

static_assert(std::is_trivially_destructible_v<platform::NoDestructor<Counted>>,
              "a static of it registers no exit-time destructor");

TEST(NoDestructorTest, BuildsInPlaceFromArgumentsAndNeverDestroys) {
    g_destructorRuns = 0;
    {
        // A short name: the string keeps it inline, so the object left undestroyed here owns no
        // heap memory for the leak check to find.
        platform::NoDestructor<Counted> held(std::string("kept"), 7);
        EXPECT_EQ(held->name, "kept");
        EXPECT_EQ((*held).value, 7);
        held->value = 8;
        EXPECT_EQ(held.get()->value, 8);
    }
    EXPECT_EQ(g_destructorRuns, 0);
}

TEST(NoDestructorTest, BuildsAnAggregateFromBraces) {
    const platform::NoDestructor<Pair> pair(3, 4);
    EXPECT_EQ(pair->first, 3);
    EXPECT_EQ(pair->second, 4);
    static const platform::NoDestructor<std::string> empty;
    EXPECT_TRUE(empty->empty());
}

}  // namespace
