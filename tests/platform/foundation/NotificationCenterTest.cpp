#include "platform/foundation/NotificationCenter.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Value.h"
#include "tests/support/LetGoMeanwhile.h"

using platform::Notification;
using platform::NotificationCenter;
using platform::Object;
using platform::ObjectRef;

namespace {

class NotificationCenterTest : public ::testing::Test {
protected:
    NotificationCenter center;
    ObjectRef sender = std::make_shared<Object>();
    ObjectRef otherSender = std::make_shared<Object>();
    std::vector<std::string> log;

    NotificationCenter::Token record(const std::string& tag, std::string_view name, const ObjectRef& object) {
        return center.addObserver(name, object,
                                  [this, tag](const Notification& n) { log.push_back(tag + ":" + n.name); });
    }
};

}  // namespace

TEST_F(NotificationCenterTest, DeliversToMatchingObserversInRegistrationOrder) {
    auto t1 = record("anyName", "", nullptr);
    auto t2 = record("ping", "ping", nullptr);
    auto t3 = record("pingFromSender", "ping", sender);
    auto t4 = record("pong", "pong", nullptr);
    auto t5 = record("anyFromSender", "", sender);

    struct Case {
        std::string name;
        ObjectRef object;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"ping", nullptr, {"anyName:ping", "ping:ping"}},
        {"ping", sender, {"anyName:ping", "ping:ping", "pingFromSender:ping", "anyFromSender:ping"}},
        {"ping", otherSender, {"anyName:ping", "ping:ping"}},
        {"pong", sender, {"anyName:pong", "pong:pong", "anyFromSender:pong"}},
        {"other", nullptr, {"anyName:other"}},
    };
    for (const Case& c : cases) {
        log.clear();
        center.post(c.name, c.object);
        EXPECT_EQ(log, c.expected) << c.name;
    }
}

TEST_F(NotificationCenterTest, CarriesNameObjectAndUserInfo) {
    Notification seen;
    auto token = center.addObserver("changed", nullptr, [&](const Notification& n) { seen = n; });
    auto info = platform::Dictionary::make();
    center.post("changed", sender, info);
    EXPECT_EQ(seen.name, "changed");
    EXPECT_EQ(seen.object, sender);
    EXPECT_EQ(seen.userInfo, info);
}

TEST_F(NotificationCenterTest, ObserversMayRemoveThemselvesAndOthersDuringDelivery) {
    NotificationCenter::Token self, second, third;
    int selfCalls = 0;
    self = center.addObserver("n", nullptr, [&](const Notification&) {
        ++selfCalls;
        self.remove();
    });
    second = center.addObserver("n", nullptr, [&](const Notification&) {
        log.push_back("second");
        third.remove();  // later in this delivery: not called
    });
    third = record("third", "n", nullptr);
    auto lateAdd = NotificationCenter::Token();
    auto adder = center.addObserver("n", nullptr, [&](const Notification&) {
        if (!lateAdd.isActive()) lateAdd = record("late", "n", nullptr);  // from the next post on
    });

    center.post("n");
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(log, std::vector<std::string>({"second"}));
    EXPECT_FALSE(self.isActive());

    log.clear();
    center.post("n");
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(log, std::vector<std::string>({"second", "late:n"}));
}

TEST_F(NotificationCenterTest, TokenRemovesItsObserverWhenDestroyedOrMovedOver) {
    {
        auto token = record("scoped", "n", nullptr);
        center.post("n");
    }
    center.post("n");
    EXPECT_EQ(log, std::vector<std::string>({"scoped:n"}));

    log.clear();
    auto a = record("a", "n", nullptr);
    auto b = std::move(a);  // still one observer
    EXPECT_FALSE(a.isActive());
    EXPECT_TRUE(b.isActive());
    center.post("n");
    b = record("c", "n", nullptr);  // replaces "a"
    center.post("n");
    center.removeObserver(b);
    center.post("n");
    EXPECT_EQ(log, std::vector<std::string>({"a:n", "c:n"}));
}

TEST_F(NotificationCenterTest, ObserverOfAGoneObjectMatchesNothing) {
    auto token = record("gone", "n", sender);
    sender.reset();
    center.post("n", nullptr);
    center.post("n", otherSender);
    EXPECT_TRUE(log.empty());
}

TEST_F(NotificationCenterTest, TokenOutlivingItsCenterIsHarmless) {
    NotificationCenter::Token token;
    {
        NotificationCenter shortLived;
        token = shortLived.addObserver("n", nullptr, [](const Notification&) {});
    }
    token.remove();
    EXPECT_FALSE(token.isActive());
}

TEST_F(NotificationCenterTest, RegistrationAndPostingFromManyThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0}, delivered{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::string name = "thread-" + std::to_string(t);
            ObjectRef mine = std::make_shared<Object>();
            for (int i = 0; i < 200; ++i) {
                auto token = center.addObserver(name, mine, [&, mine](const Notification& n) {
                    if (n.object != mine) ++mismatches;
                    ++delivered;
                });
                center.post(name, mine);
                center.post(name, nullptr);  // another sender: not delivered
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(delivered.load(), 800);
}

namespace {

// An object that observes while it lives: its destructor takes its observer off the center.
class Observing : public Object {
public:
    explicit Observing(NotificationCenter& center) : token_(center.addObserver("other", nullptr, {})) {}

private:
    NotificationCenter::Token token_;
};

}  // namespace

// A post looks at every observer's object. When another thread lets go of such an object in the
// meantime, the post must not be what frees it while the center is locked: the object's own
// observer then leaves the center from inside the post (a re-entered lock, a hang in release).
TEST_F(NotificationCenterTest, AnObservedObjectLetGoOnAnotherThreadDuringAPostIsNotFreedInsideIt) {
    for (int round = 0; round < 20; ++round) {
        std::vector<ObjectRef> objects;
        std::vector<NotificationCenter::Token> tokens;
        for (int i = 0; i < 300; ++i) {
            objects.push_back(std::make_shared<Observing>(center));
            tokens.push_back(center.addObserver("n", objects.back(), [](const Notification&) {}));
        }
        // From the first registered on, where each post looks first.
        tvapp::test::letGoOnAnotherThreadWhile(objects, [&] { center.post("n", otherSender); });
    }
}

TEST(NotificationCenterDefaultTest, DefaultCenterIsOneForTheProcess) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    int calls = 0;
    auto token = NotificationCenter::defaultCenter().addObserver("NotificationCenterTestPing", nullptr,
                                                                 [&](const Notification&) { ++calls; });
    std::thread([] { NotificationCenter::defaultCenter().post("NotificationCenterTestPing"); }).join();
    EXPECT_EQ(calls, 1) << "delivered on the posting thread before post returned";
}
