/*
 * Tests a file-backed settings store. Each test opens a store on a fresh temporary property-list
 * path, writes through setObject or removeObject, and checks the values twice: through the same
 * instance, and through a new instance reopened on the same path. That way every claim about
 * persistence rests on the file alone. The tests cover typed readers, deep copying on store,
 * refusal of non-property-list values, setting a malformed file aside under a ".corrupt" name,
 * concurrent writers, and the shared standard store. The standard-store tests create a TempAppRoot
 * before asking for that store, and the first of them checks that the store's path lies under that
 * root.
 */
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Secret.h"
#include "tests/support/TestEnvironment.h"

namespace {

using platform::Array;
using platform::Dictionary;
using platform::FileUtil;
using platform::UserDefaults;
using platform::Value;

class UserDefaultsTest : public ::testing::Test {
protected:
    // The fixture only builds a path inside a new temporary folder. Nothing creates the file, so a
    // test's first store opens with no file unless the test writes one itself.
    std::string path = tvapp::test::makeTempDir("defaults") + "/prefs.plist";
};

TEST_F(UserDefaultsTest, ValuesSurviveClosingAndReopening) {
    {
        // The inner block ends this instance before the second one opens at the outer level. The
        // reads that follow can therefore only see what reached the file.
        UserDefaults d(path);
        d.setObject("flag", Value(true));
        d.setObject("count", Value(42));
        d.setObject("name", Value("新浪微博"));
        d.setObject("when", Value::date(1767323045.0));
        // The explicit length of 2 keeps the leading NUL byte, which would otherwise end the
        // literal, so the test checks that binary data survives.
        d.setObject("blob", Value::data(std::string("\0\xff", 2)));
        d.setObject("favourites", Value(Array::of({Value("mail"), Value("weibo")})));
        d.setObject("session", Value(Dictionary::of({{"uid", Value(7)}, {"expires", Value(1.5)}})));
        // A key written and then removed must not come back after reopening, which shows that a
        // removal is also written to the file.
        d.setObject("gone", Value("x"));
        d.removeObject("gone");
        // No synchronize: every change is already on disk.
    }
    UserDefaults d(path);
    EXPECT_TRUE(d.boolForKey("flag"));
    EXPECT_EQ(d.integerForKey("count"), 42);
    EXPECT_EQ(d.stringForKey("name"), "新浪微博");
    EXPECT_EQ(d.objectForKey("when").dateValue(), 1767323045.0);
    EXPECT_EQ(d.objectForKey("blob").bytes(), std::string("\0\xff", 2));
    ASSERT_TRUE(d.arrayForKey("favourites"));
    EXPECT_EQ(d.arrayForKey("favourites")->get(1).str(), "weibo");
    ASSERT_TRUE(d.dictionaryForKey("session"));
    EXPECT_EQ(d.dictionaryForKey("session")->get("expires").doubleValue(), 1.5);
    EXPECT_TRUE(d.objectForKey("gone").isAbsent());
    // Nothing is pending here, yet synchronize still reports success.
    EXPECT_TRUE(d.synchronize());

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits so only the permission bits are compared.
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // may hold sessions: owner only
}

TEST_F(UserDefaultsTest, TypedReadersFollowThePlatformRules) {
    UserDefaults d(path);
    d.setObject("n", Value(12));
    d.setObject("s", Value("34"));
    d.setObject("yes", Value("YES"));
    d.setObject("list", Value(Array::make()));
    // Numbers read as text, text read as a number, and "YES" read as true. A missing key gives
    // false, 0 or null. A reader asked for a kind the key does not hold gives null, and only
    // arrayForKey accepts the array.
    EXPECT_EQ(d.stringForKey("n"), "12");  // numbers read as their text
    EXPECT_EQ(d.integerForKey("s"), 34);   // text read as its number
    EXPECT_TRUE(d.boolForKey("yes"));
    EXPECT_FALSE(d.boolForKey("missing"));
    EXPECT_EQ(d.integerForKey("missing"), 0);
    EXPECT_FALSE(d.stringForKey("missing"));
    EXPECT_FALSE(d.stringForKey("list"));
    EXPECT_FALSE(d.dictionaryForKey("list"));  // wrong kind gives null
    EXPECT_TRUE(d.arrayForKey("list"));
}

TEST_F(UserDefaultsTest, StoresACopyThatLaterChangesDoNotReach) {
    UserDefaults d(path);
    auto inner = Array::of({Value(1)});
    auto outer = Dictionary::of({{"inner", Value(inner)}});
    // The nested array and dictionary are both changed after storing. The stored tree must show
    // neither change, so the store copies every level, not just the top. It also hands back an
    // immutable dictionary.
    d.setObject("tree", Value(outer));
    outer->set("added", Value(2));
    inner->add(Value(3));
    const auto stored = d.dictionaryForKey("tree");
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->has("added"));
    EXPECT_EQ(stored->get("inner").array()->count(), 1u);
    EXPECT_FALSE(stored->isMutable());
    EXPECT_THROW(stored->set("x", Value(1)), platform::Exception);
}

TEST_F(UserDefaultsTest, AbsentValueRemovesTheKey) {
    UserDefaults d(path);
    d.setObject("k", Value(1));
    // Storing an absent Value acts as a removal, both in memory and in the file, as the reopened
    // store at the next lines confirms.
    d.setObject("k", Value());
    EXPECT_TRUE(d.objectForKey("k").isAbsent());
    EXPECT_TRUE(UserDefaults(path).objectForKey("k").isAbsent());
}

TEST_F(UserDefaultsTest, NonPropertyListValuesRaiseAndStoreNothing) {
    UserDefaults d(path);
    d.setObject("keep", Value(1));
    // The three cases are the null object, a Secret, and a dictionary that hides a null one level
    // down. The third shows that the check walks into containers.
    const Value bad[] = {
        Value::null(),
        Value(platform::Secret::make("hunter2")),
        Value(Dictionary::of({{"nested", Value::null()}})),
    };
    for (const Value& v : bad) {
        try {
            d.setObject("bad", v);
            ADD_FAILURE() << "no exception for " << v.description();
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.name(), "NSInvalidArgumentException");
            EXPECT_NE(e.reason().find("non-property list object"), std::string::npos);
            // The error text must not carry the secret's contents.
            EXPECT_EQ(e.reason().find("hunter2"), std::string::npos);
        }
    }
    // A refused write leaves no "bad" key, and the value written before it is still readable from
    // a reopened store.
    EXPECT_TRUE(d.objectForKey("bad").isAbsent());
    EXPECT_TRUE(UserDefaults(path).objectForKey("bad").isAbsent());
    EXPECT_EQ(UserDefaults(path).integerForKey("keep"), 1);
}

TEST_F(UserDefaultsTest, MalformedFileIsKeptAsideNotLost) {
    const std::string broken = "<plist><dict><key>a</key>";
    ASSERT_TRUE(FileUtil::writeFileAtomically(path, broken));
    platform::LogCapture log;
    // Opening a truncated plist logs "cannot read" and starts empty, but leaves the broken file as
    // it was. Only the first write moves it to path + ".corrupt" and saves the new settings at
    // path.
    UserDefaults d(path);
    EXPECT_TRUE(d.objectForKey("a").isAbsent());
    EXPECT_TRUE(log.contains("cannot read"));
    std::string onDisk;
    ASSERT_TRUE(FileUtil::readFile(path, onDisk));
    EXPECT_EQ(onDisk, broken);  // reading changes nothing

    d.setObject("b", Value(2));
    ASSERT_TRUE(FileUtil::readFile(path + ".corrupt", onDisk));
    EXPECT_EQ(onDisk, broken);
    EXPECT_EQ(UserDefaults(path).integerForKey("b"), 2);
}

// Whatever holds "<file>.corrupt", the malformed file is kept and settings are saved again: an
// earlier copy there is replaced, anything else stays as it is and the next free name is taken.
TEST_F(UserDefaultsTest, AMalformedFileIsKeptAsideWhateverHoldsTheUsualName) {
    // folder marks the case where ".corrupt" is a directory that holds a file. landsAt is the
    // suffix where the broken file is expected to end up.
    const struct {
        const char* name;
        bool folder;  // else an earlier copy
        const char* landsAt;
    } cases[] = {
        {"AnEarlierCopy", false, ".corrupt"},
        {"AFolderHoldingAFile", true, ".corrupt.1"},
    };
    const std::string broken = "<plist><dict><key>a</key>";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own temporary folder, so one case's leftover ".corrupt" entries
        // cannot reach the next.
        const std::string file = tvapp::test::makeTempDir("defaults") + "/prefs.plist";
        ASSERT_TRUE(FileUtil::writeFileAtomically(file, broken));
        if (c.folder) {
            ASSERT_TRUE(FileUtil::createDirectory(file + ".corrupt", 0700));
            ASSERT_TRUE(FileUtil::writeFileAtomically(file + ".corrupt/kept", "the user's"));
        } else {
            ASSERT_TRUE(FileUtil::writeFileAtomically(file + ".corrupt", "earlier"));
        }
        platform::LogCapture log;
        UserDefaults d(file);
        d.setObject("b", Value(2));
        EXPECT_TRUE(d.synchronize());
        EXPECT_EQ(UserDefaults(file).integerForKey("b"), 2);
        std::string onDisk;
        // When a directory holds ".corrupt", the broken file goes to ".corrupt.1". An earlier
        // plain copy at ".corrupt" is overwritten.
        ASSERT_TRUE(FileUtil::readFile(file + c.landsAt, onDisk));
        EXPECT_EQ(onDisk, broken);
        if (c.folder) {
            ASSERT_TRUE(FileUtil::readFile(file + ".corrupt/kept", onDisk));
            EXPECT_EQ(onDisk, "the user's");
        }
    }
}

// Four threads write ten keys each. Keys are named "t<thread>-<i>", so no two writes share a key,
// and the reopened file must hold all 40. "t3-9" is the last key of the last thread.
TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
    UserDefaults d(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&d, t] {
            for (int i = 0; i < 10; ++i) {
                const std::string key = "t" + std::to_string(t) + "-" + std::to_string(i);
                d.setObject(key, Value(i));
                // Each thread reads its own key straight after writing it, while the other threads
                // are still writing.
                EXPECT_EQ(d.integerForKey(key), i);
            }
        });
    for (auto& th : threads) th.join();
    UserDefaults reopened(path);
    EXPECT_EQ(reopened.dictionaryRepresentation()->count(), 40u);
    EXPECT_EQ(reopened.integerForKey("t3-9"), 9);
}

TEST(StandardUserDefaultsTest, LivesInThePreferencesFolderAndReloadsAfterReset) {
    tvapp::test::TempAppRoot root;
    auto d = UserDefaults::standardUserDefaults();
    // Repeated calls return the same shared instance.
    EXPECT_EQ(d, UserDefaults::standardUserDefaults());
    EXPECT_EQ(d->path(),
              platform::Paths::preferencesDirectory() + "/" + platform::Bundle::bundleIdentifier() + ".plist");
    // rfind(prefix, 0) == 0 is a starts-with test, so the store's file lies under the temporary
    // root.
    EXPECT_EQ(d->path().rfind(root.path(), 0), 0u);
    d->setObject("ShareFavorites", Value(Array::of({Value("ShareMail")})));

    // resetStandard drops the shared instance. The next call builds a new one, which must reload
    // the array the old instance wrote.
    UserDefaults::resetStandard();
    auto fresh = UserDefaults::standardUserDefaults();
    EXPECT_NE(fresh, d);
    ASSERT_TRUE(fresh->arrayForKey("ShareFavorites"));
    EXPECT_EQ(fresh->arrayForKey("ShareFavorites")->get(0).str(), "ShareMail");
}

TEST(StandardUserDefaultsTest, EachTempRootStartsEmpty) {
    {
        tvapp::test::TempAppRoot root;
        UserDefaults::standardUserDefaults()->setObject("k", Value(1));
    }
    // The first root's scope has ended. The test expects the standard store under a new root to
    // start without the key set under the earlier one.
    tvapp::test::TempAppRoot other;
    EXPECT_TRUE(UserDefaults::standardUserDefaults()->objectForKey("k").isAbsent());
}

}  // namespace
