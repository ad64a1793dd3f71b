#include "platform/foundation/Handle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

// A stand-in C library: objects with a reference count, and a log of what was destroyed.
struct FakeObject {
    int refs = 1;
    int destroyed = 0;
};

int g_destroyCalls = 0;
int g_nullDestroys = 0;

void destroyFake(FakeObject* o) {
    ++g_destroyCalls;
    if (o == nullptr) {
        ++g_nullDestroys;
        return;
    }
    ++o->destroyed;
}

FakeObject* refFake(FakeObject* o) {
    ++o->refs;
    return o;
}

void unrefFake(FakeObject* o) {
    if (--o->refs == 0) ++o->destroyed;
}

using FakeHandle = platform::UniqueHandle<FakeObject, destroyFake>;
using FakeRef = platform::RefHandle<FakeObject, refFake, unrefFake>;

class HandleTest : public ::testing::Test {
protected:
    void SetUp() override { g_destroyCalls = g_nullDestroys = 0; }
};

TEST_F(HandleTest, AUniqueHandleDestroysItsObjectExactlyOnceOnEveryPath) {
    struct Case {
        const char* name;
        std::function<void(FakeObject& object)> path;
        int destroyedBeforeTheEnd;  // by the time `path` returns
    };
    const Case cases[] = {
        {"scope end", [](FakeObject& o) { FakeHandle h(&o); }, 1},
        {"reset",
         [](FakeObject& o) {
             FakeHandle h(&o);
             h.reset();
             EXPECT_EQ(h.get(), nullptr);
         },
         1},
        {"moved to another handle",
         [](FakeObject& o) {
             FakeHandle a(&o);
             FakeHandle b(std::move(a));
             EXPECT_EQ(o.destroyed, 0);
         },
         1},
        {"replaced by assignment",
         [](FakeObject& o) {
             FakeHandle h(&o);
             h = FakeHandle();
             EXPECT_EQ(o.destroyed, 1);
         },
         1},
        {"early return",
         [](FakeObject& o) {
             auto work = [&](bool fail) {
                 FakeHandle h(&o);
                 if (fail) return false;
                 return true;
             };
             EXPECT_FALSE(work(true));
         },
         1},
        {"exception",
         [](FakeObject& o) {
             try {
                 FakeHandle h(&o);
                 throw std::runtime_error("x");
             } catch (const std::runtime_error&) {}
         },
         1},
        {"released",
         [](FakeObject& o) {
             FakeHandle h(&o);
             FakeObject* raw = h.release();
             EXPECT_EQ(raw, &o);
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_destroyCalls = 0;
        FakeObject o;
        c.path(o);
        EXPECT_EQ(o.destroyed, c.destroyedBeforeTheEnd);
        EXPECT_EQ(g_destroyCalls, c.destroyedBeforeTheEnd);
    }
    // An empty handle never hands null to the library.
    { FakeHandle empty; }
    EXPECT_EQ(g_nullDestroys, 0);
}

TEST_F(HandleTest, ARefHandleHoldsOneReferenceAndTakesAnotherForEachCopy) {
    FakeObject o;  // made with one reference, which adopt takes over
    {
        FakeRef a = FakeRef::adopt(&o);
        EXPECT_EQ(o.refs, 1);
        FakeRef b = a;
        EXPECT_EQ(o.refs, 2);
        FakeRef c = std::move(b);
        EXPECT_EQ(o.refs, 2);
        EXPECT_FALSE(b);
        FakeRef& same = c;
        c = same;  // self-assignment keeps the reference
        EXPECT_EQ(o.refs, 2);
        a = FakeRef();
        EXPECT_EQ(o.refs, 1);
        FakeRef d = FakeRef::share(c.get());
        EXPECT_EQ(o.refs, 2);
        d.reset();
        d.reset();  // a second reset drops nothing more
        EXPECT_EQ(o.refs, 1);
        EXPECT_EQ(o.destroyed, 0);
    }
    EXPECT_EQ(o.refs, 0);
    EXPECT_EQ(o.destroyed, 1);

    FakeObject kept;
    {
        FakeRef h = FakeRef::adopt(&kept);
        FakeObject* raw = h.release();
        EXPECT_EQ(raw, &kept);
    }
    EXPECT_EQ(kept.refs, 1);
    EXPECT_EQ(kept.destroyed, 0);
    { FakeRef empty = FakeRef::share(nullptr), copy = empty; }  // no calls for null
}

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST_F(HandleTest, AUniqueFdClosesOnceAndKeepsErrnoForTheCaller) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        platform::UniqueFd reader(ends[0]);
        platform::UniqueFd writer(ends[1]);
        EXPECT_TRUE(reader.valid());
        platform::UniqueFd moved(std::move(writer));
        EXPECT_FALSE(writer.valid());
        EXPECT_EQ(moved.get(), ends[1]);
        EXPECT_EQ(moved.close(), 0);
        EXPECT_FALSE(isOpen(ends[1]));
        EXPECT_EQ(moved.close(), 0);  // nothing left to close
        errno = ENOSPC;               // what a failed call left for its caller
    }
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(isOpen(ends[0]));

    // A descriptor that is no longer open reports the failed close once.
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::close(ends[0]), 0);
    platform::UniqueFd stale(ends[0]);
    EXPECT_EQ(stale.close(), EBADF);
    EXPECT_FALSE(stale.valid());
    platform::UniqueFd released(ends[1]);
    const int raw = released.release();
    EXPECT_TRUE(isOpen(raw));
    EXPECT_EQ(::close(raw), 0);
}

TEST_F(HandleTest, ScopeExitRunsOnEveryWayOutUnlessReleased) {
    int runs = 0;
    auto leave = [&](int how) {
        platform::ScopeExit guard([&] { ++runs; });
        if (how == 0) return;
        if (how == 1) throw std::runtime_error("x");
        guard.release();
    };
    leave(0);
    EXPECT_EQ(runs, 1);
    EXPECT_THROW(leave(1), std::runtime_error);
    EXPECT_EQ(runs, 2);
    leave(2);
    EXPECT_EQ(runs, 2);
}

}  // namespace
