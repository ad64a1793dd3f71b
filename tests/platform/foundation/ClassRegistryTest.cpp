/*
 * Exercises ClassRegistry, which maps exact class names to a factory and an optional metaobject.
 * Unknown or removed names answer null. Each create calls the factory again, while meta returns
 * the one registered object, and registering a name again replaces both parts. Factories and dying
 * metaobjects may call back into the registry, and registration and creation may run on several
 * threads.
 */
#include "platform/foundation/ClassRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

using platform::ClassRegistry;
using platform::Object;
using platform::ObjectRef;

// Sharer is the instance type; SharerClass is the metaobject type, whose title shows that metaAs
// returns the registered object.
struct Sharer : Object {
    std::string className() const override { return "ShareDemo"; }
};
struct SharerClass : Object {
    std::string title = "Demo";
};

TEST(ClassRegistryTest, UnknownNamesAnswerNull) {
    ClassRegistry r;
    EXPECT_FALSE(r.has("ShareTencentWeibo"));
    EXPECT_EQ(r.create("ShareTencentWeibo"), nullptr);
    EXPECT_EQ(r.meta("ShareTencentWeibo"), nullptr);
    // Typed creation of an unknown (here empty) name also answers null.
    EXPECT_EQ(r.createAs<Sharer>(""), nullptr);
}

TEST(ClassRegistryTest, AnUnregisteredClassIsUnknownAgain) {
    ClassRegistry r;
    r.registerClass(
        "ShareDemo", [] { return std::make_shared<Sharer>(); }, std::make_shared<SharerClass>());
    r.registerClass("Other", [] { return std::make_shared<Sharer>(); });
    r.unregisterClass("ShareDemo");
    // Removing a name that was never registered does nothing.
    r.unregisterClass("NeverRegistered");
    EXPECT_FALSE(r.has("ShareDemo"));
    EXPECT_EQ(r.create("ShareDemo"), nullptr);
    EXPECT_EQ(r.meta("ShareDemo"), nullptr);
    EXPECT_TRUE(r.create("Other")) << "only the named class goes";
}

TEST(ClassRegistryTest, FactoriesMakeNewInstancesAndMetaobjectsAreShared) {
    ClassRegistry r;
    auto meta = std::make_shared<SharerClass>();
    r.registerClass(
        "ShareDemo", [] { return std::make_shared<Sharer>(); }, meta);
    r.registerClass("NoMeta", [] { return std::make_shared<Sharer>(); });
    // With a null factory, the name is still known and its metaobject reachable, but create
    // answers null.
    r.registerClass("NoFactory", nullptr, meta);

    const auto a = r.createAs<Sharer>("ShareDemo");
    const auto b = r.createAs<Sharer>("ShareDemo");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(r.metaAs<SharerClass>("ShareDemo"), meta);
    // metaAs with the wrong target type gives null instead of a mis-typed pointer.
    EXPECT_EQ(r.metaAs<Sharer>("ShareDemo"), nullptr);  // wrong type casts to null
    EXPECT_EQ(r.meta("NoMeta"), nullptr);
    EXPECT_TRUE(r.has("NoFactory"));
    EXPECT_EQ(r.create("NoFactory"), nullptr);
    EXPECT_EQ(r.metaAs<SharerClass>("NoFactory")->title, "Demo");
    EXPECT_EQ(r.create("sharedemo"), nullptr);  // names are exact

    // Registering again replaces.
    r.registerClass("ShareDemo", [] { return nullptr; });
    EXPECT_EQ(r.create("ShareDemo"), nullptr);
    // Registering with only a factory also drops the metaobject registered earlier.
    EXPECT_EQ(r.meta("ShareDemo"), nullptr);
}

TEST(ClassRegistryTest, FactoriesMayUseTheRegistry) {
    // A controller factory building its child by name must not deadlock.
    ClassRegistry r;
    r.registerClass("Child", [] { return std::make_shared<Sharer>(); });
    // Parent's factory calls create while the outer create is still running, so this passes only
    // if the nested call can get into the registry.
    r.registerClass("Parent", [&r] { return r.create("Child"); });
    EXPECT_NE(r.create("Parent"), nullptr);
}

// A metaobject that asks the registry something on its way out.
struct AskingMeta : Object {
    explicit AskingMeta(ClassRegistry& registry) : registry(registry) {}
    // The destructor asks the registry a question, so it fails if the registry destroys a
    // metaobject while it is still locked.
    ~AskingMeta() override { (void)registry.has("ShareDemo"); }
    ClassRegistry& registry;
};

TEST(ClassRegistryTest, AClassReplacedOrTakenAwayIsLetGoOutsideTheRegistry) {
    // The registry may hold the last reference to the class it drops; its metaobject (and
    // what the factory captures) may use the registry as it goes.
    ClassRegistry r;
    struct Case {
        const char* what;
        std::function<void()> drop;
    };
    const Case cases[] = {
        {"registered again", [&r] { r.registerClass("ShareDemo", [] { return std::make_shared<Sharer>(); }); }},
        {"unregistered", [&r] { r.unregisterClass("ShareDemo"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto captured = std::make_shared<AskingMeta>(r);
        r.registerClass(
            "ShareDemo", [captured] { return captured; }, std::make_shared<AskingMeta>(r));
        // After this reset, the registry holds the only references to both AskingMeta objects, so
        // drop() destroys them inside a registry call.
        captured.reset();
        c.drop();
        // Both cases end with no metaobject: the re-registration gives none, and the removal
        // deletes the entry.
        EXPECT_EQ(r.meta("ShareDemo"), nullptr);
    }
}

TEST(ClassRegistryTest, ConcurrentRegistrationAndLookUp) {
    ClassRegistry r;
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&r, &made, t] {
            for (int i = 0; i < 100; ++i) {
                const std::string name = "C" + std::to_string(t) + "_" + std::to_string(i);
                // Every factory counts its call, so 4 threads × 100 names, each created once, give
                // the 400 checked below.
                r.registerClass(name, [&made] {
                    ++made;
                    return std::make_shared<Sharer>();
                });
                ASSERT_NE(r.create(name), nullptr);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(made.load(), 400);
    // C3_99 is the last name of the last thread, so it shows no registration was lost.
    EXPECT_TRUE(r.has("C3_99"));
}

TEST(ClassRegistryTest, SharedRegistryIsOneInstance) { EXPECT_EQ(&ClassRegistry::shared(), &ClassRegistry::shared()); }

}  // namespace
