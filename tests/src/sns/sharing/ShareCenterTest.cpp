// The sharing services class: favourites (default stored on first ask, pushed to the front,
// at most three, exclusions, cleaned against the sharers list), credentials in the keychain,
// logout by class, the offline queue (side files, atomic writes, hostile ids refused), errors,
// and the presentation of sharer screens (wrapping, the waiting screen 0.02 s after the shown
// one went, hiding once, the mail composer's disappearance).
#include "src/sns/sharing/lifecycle/ShareCenter.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <set>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"
#include "platform/security/MemoryKeychainForTesting.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/MFMailComposeViewController.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/lifecycle/SharerClass.h"
#include "src/sns/sharing/plumbing/KeychainStore.h"
#include "tests/src/sns/sharing/TestSharer.h"
#include "tests/support/BoundedWait.h"
#include "tests/support/FolderEntry.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/VirtualClock.h"

namespace {

using platform::Value;
using platform::ui::UIViewController;
using namespace sns::sharing;

// The framework's defaults, with some keys set by the test.
class TestConfigurator final : public DefaultShareConfigurator {
public:
    // The constructor is private, so instances exist only as shared_ptr, which is the form
    // sharedInstanceWithConfigurator takes.
    static std::shared_ptr<TestConfigurator> create() {
        return std::shared_ptr<TestConfigurator>(new TestConfigurator);
    }
    // Keys set in `values` override the framework default, and any other key falls through. Tests
    // change `values` in the middle of a test and expect the centre to see the change on its next
    // call.
    Value valueForKey(std::string_view key) const override {
        if (auto it = values.find(key); it != values.end()) return it->second;
        return DefaultShareConfigurator::valueForKey(key);
    }
    // A red bar tint only for objects whose class name is "TintedScreen"; for anything else an
    // empty Value, which the presentation tests expect to leave the bar untinted.
    Value barTintForView(const platform::Object& screen) const override {
        return screen.className() == "TintedScreen" ? Value(platform::ui::UIColor::redColor()) : Value();
    }
    // std::less<> makes the map transparent, so find can take the string_view key directly.
    std::map<std::string, Value, std::less<>> values;

private:
    TestConfigurator() = default;
};

class ShareCenterTest : public testing::Test {
protected:
    void SetUp() override {
        // The configuration is reset and given this fixture's configurator before the centre is
        // reset, so the centre starts out on the test's configurator.
        ShareConfiguration::resetForTesting();
        ShareConfiguration::sharedInstanceWithConfigurator(configurator);
        ShareCenter::resetForTesting();
    }
    void TearDown() override {
        ShareCenter::resetForTesting();
        ShareConfiguration::resetForTesting();
    }
    // A null array gives an empty vector, so a list that was never stored compares equal to {}.
    static std::vector<std::string> texts(const platform::ArrayRef& array) {
        std::vector<std::string> out;
        if (array)
            for (const Value& v : *array) out.push_back(v.str());
        return out;
    }
    static platform::ArrayRef list(std::initializer_list<const char*> ids) {
        auto a = platform::Array::make();
        for (const char* id : ids) a->add(Value(id));
        return a;
    }
    static std::vector<std::string> stored(const char* key) {
        // Reads a favourites list straight from user defaults, bypassing ShareCenter's cleaning,
        // to see what was actually stored.
        return texts(platform::UserDefaults::standardUserDefaults()->arrayForKey(key));
    }

    // A temporary root for each test, so that user defaults and caches start out empty.
    tvapp::test::TempAppRoot root;
    std::shared_ptr<TestConfigurator> configurator = TestConfigurator::create();
};

// ---- favourites ----

TEST_F(ShareCenterTest, TheFirstAskStoresTheConfiguredDefault) {
    const struct {
        int type;
        const char* key;
        std::vector<std::string> favourites;
    } cases[] = {
        {ShareTypeURL,
         "SHARE_FAVS_1",
         {"ShareTwitter", "ShareFacebook", "ShareReadability", "ShareReadItLater", "ShareVkontakte"}},
        {ShareTypeText,
         "SHARE_FAVS_2",
         {"ShareMail", "ShareTwitter", "ShareFacebook", "ShareVkontakte", "ShareLinkedIn"}},
        {ShareTypeImage, "SHARE_FAVS_3", {"ShareMail", "ShareFacebook", "ShareCopy", "ShareVkontakte"}},
        {ShareTypeFile, "SHARE_FAVS_4", {"ShareMail", "ShareEvernote"}},
        {ShareTypeUserInfo, "SHARE_FAVS_5", {}},
    };
    // Nothing is stored before the first ask. The ask returns the configured default for that type
    // and stores it unchanged, and the type with no default stores an empty list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(stored(c.key).empty());
        EXPECT_EQ(texts(ShareCenter::favoriteSharersForType(c.type)), c.favourites);
        EXPECT_EQ(stored(c.key), c.favourites);
    }
}

TEST_F(ShareCenterTest, PushingMovesToTheFrontAndKeepsThree) {
    ShareCenter::setFavorites(list({"ShareTwitter", "ShareFacebook", "ShareMail"}), ShareTypeText);
    const struct {
        const char* pushed;
        std::vector<std::string> after;
    } steps[] = {
        {"ShareDiigo", {"ShareDiigo", "ShareTwitter", "ShareFacebook"}},
        {"ShareFacebook", {"ShareFacebook", "ShareDiigo", "ShareTwitter"}},
        {"ShareFacebook", {"ShareFacebook", "ShareDiigo", "ShareTwitter"}},
        {"ShareNowhere", {"ShareNowhere", "ShareFacebook", "ShareDiigo"}},
    };
    // Traced: ShareDiigo goes to the front and ShareMail, now fourth, drops off. ShareFacebook
    // moves to the front without being duplicated, and pushing it again changes nothing.
    // ShareNowhere is pushed even though no such sharer exists.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.pushed);
        ShareCenter::pushOnFavorites(s.pushed, ShareTypeText);
        EXPECT_EQ(stored("SHARE_FAVS_2"), s.after);
    }
    // Reading cleans the list against the sharers list, which drops ShareNowhere, and the cleaned
    // list is then written back.
    EXPECT_EQ(texts(ShareCenter::favoriteSharersForType(ShareTypeText)),
              (std::vector<std::string>{"ShareFacebook", "ShareDiigo"}))
        << "a name the sharers list lacks is cleaned out when asked";
    EXPECT_EQ(stored("SHARE_FAVS_2"), (std::vector<std::string>{"ShareFacebook", "ShareDiigo"}));

    // With auto-ordering off, a push leaves the list as it was; with maxFavCount 1, a push cuts
    // the list down to the pushed sharer alone.
    configurator->values["autoOrderFavoriteSharers"] = Value(false);
    ShareCenter::pushOnFavorites("ShareMail", ShareTypeText);
    EXPECT_EQ(stored("SHARE_FAVS_2"), (std::vector<std::string>{"ShareFacebook", "ShareDiigo"}));
    configurator->values["autoOrderFavoriteSharers"] = Value(true);
    configurator->values["maxFavCount"] = Value(1);
    ShareCenter::pushOnFavorites("ShareMail", ShareTypeText);
    EXPECT_EQ(stored("SHARE_FAVS_2"), (std::vector<std::string>{"ShareMail"}));
}

TEST_F(ShareCenterTest, ExcludedSharersAreNeitherPushedNorKept) {
    // Exclusions given as an array of names or as a dictionary from name to true must behave the
    // same way.
    const Value exclusions[] = {Value(list({"ShareTwitter"})),
                                Value(platform::Dictionary::of({{"ShareTwitter", Value(true)}}))};
    for (const Value& excluded : exclusions) {
        SCOPED_TRACE(excluded.isArray() ? "array" : "dictionary");
        // A fresh root for each case, so the first case's favourites and exclusions do not carry
        // over into the second.
        tvapp::test::TempAppRoot caseRoot;
        auto defaults = platform::UserDefaults::standardUserDefaults();
        ShareCenter::setFavorites(list({"ShareFacebook", "ShareMail"}), ShareTypeURL);
        defaults->setObject(kShareExcludedKey, excluded);
        ShareCenter::pushOnFavorites("ShareTwitter", ShareTypeURL);
        EXPECT_EQ(stored("SHARE_FAVS_1"), (std::vector<std::string>{"ShareFacebook", "ShareMail"}));
        // setFavorites stores the excluded name, but reading filters it out and writes the
        // filtered list back.
        ShareCenter::setFavorites(list({"ShareTwitter", "ShareFacebook"}), ShareTypeURL);
        EXPECT_EQ(texts(ShareCenter::favoriteSharersForType(ShareTypeURL)), std::vector<std::string>{"ShareFacebook"});
        EXPECT_EQ(stored("SHARE_FAVS_1"), std::vector<std::string>{"ShareFacebook"});
    }
}

// ---- credentials and logout ----

TEST_F(ShareCenterTest, CredentialsLiveUnderTheSharersServiceAndAFailedStoreSaysSo) {
    // An in-memory keychain, so the test can read the item directly and inject a failure.
    auto keychain = std::make_shared<platform::security::MemoryKeychainForTesting>();
    platform::security::Keychain::setStorageForTesting(keychain);
    ASSERT_TRUE(ShareCenter::setAuthValue(platform::Secret("pw-4711"), "password", "ShareDiigo"));
    // Credentials are stored under the service "SHARE_AUTH_" plus the sharer name, with the key as
    // the account.
    auto inKeychain = KeychainStore::passwordForService(std::string("SHARE_AUTH_ShareDiigo"), std::string("password"));
    ASSERT_TRUE(inKeychain);
    EXPECT_EQ(inKeychain->reveal(), "pw-4711");
    EXPECT_EQ(ShareCenter::getAuthValueForKey("password", "ShareDiigo")->reveal(), "pw-4711");
    EXPECT_FALSE(ShareCenter::getAuthValueForKey("password", "ShareDouban"));

    platform::LogCapture log;
    // The next keychain call fails with this status. setAuthValue returns false and logs the key,
    // the sharer and the status, but not the value, and the earlier password survives.
    keychain->answerNextCall(-25308);
    EXPECT_FALSE(ShareCenter::setAuthValue(platform::Secret("pw-0815"), "password", "ShareDiigo"));
    EXPECT_TRUE(log.contains("the credential password of ShareDiigo was not stored: status -25308")) << log.joined();
    EXPECT_FALSE(log.contains("pw-0815"));
    EXPECT_EQ(ShareCenter::getAuthValueForKey("password", "ShareDiigo")->reveal(), "pw-4711");

    ShareCenter::removeAuthValueForKey("password", "ShareDiigo");
    EXPECT_FALSE(ShareCenter::getAuthValueForKey("password", "ShareDiigo"));
    platform::security::Keychain::setStorageForTesting(nullptr);
}

// Records the name of each logged-out class into a shared vector, so the test sees which classes
// the centre logs out.
class RecordingSharerClass final : public SharerClass {
public:
    explicit RecordingSharerClass(std::vector<std::string>& log, std::string name)
        : SharerClass(std::move(name)), log_(log) {}
    // The reference member can be appended to from a const method, because only the referred-to
    // vector changes.
    void logout() const override { log_.push_back(name()); }

private:
    std::vector<std::string>& log_;
};

TEST_F(ShareCenterTest, LogoutGoesToRegisteredServicesOnly) {
    std::vector<std::string> loggedOut;
    auto& registry = platform::ClassRegistry::shared();
    for (const char* name : {"ShareTwitter", "ShareRenRen", "ShareCopy"})
        registry.registerClass(name, nullptr, std::make_shared<RecordingSharerClass>(loggedOut, name));
    // ShareNowhere is not registered, so that call adds nothing. The expected log holds ShareCopy
    // once, so logoutOfAll reaches ShareRenRen and ShareTwitter but not ShareCopy.
    ShareCenter::logoutOfService("ShareCopy");
    ShareCenter::logoutOfService("ShareNowhere");
    ShareCenter::logoutOfAll();
    // Unregistered before the checks, since the class registry is shared by the whole process.
    for (const char* name : {"ShareTwitter", "ShareRenRen", "ShareCopy"}) registry.unregisterClass(name);
    EXPECT_EQ(loggedOut, (std::vector<std::string>{"ShareCopy", "ShareRenRen", "ShareTwitter"}));
    // The sharers list keeps actions and services apart; ShareMail appears under actions only.
    const platform::DictRef sharers = ShareCenter::sharersDictionary();
    EXPECT_TRUE(sharers->get("actions").array()->contains(Value("ShareMail")));
    EXPECT_FALSE(sharers->get("services").array()->contains(Value("ShareMail")));
}

// ---- offline queue ----

platform::ui::UIImageRef queuePicture() {
    // A solid-colour picture, 8 by 6, drawn offscreen; the queue test decodes its JPEG side file
    // and checks the width of 8.
    platform::ui::UIGraphicsBeginImageContext({8, 6});
    auto* ctx = platform::ui::UIGraphicsGetCurrentContext();
    ctx->setRGBFillColor(0.2, 0.3, 0.9, 1);
    ctx->fillRect({{0, 0}, {8, 6}});
    auto image = platform::ui::UIGraphicsGetImageFromCurrentImageContext();
    platform::ui::UIGraphicsEndImageContext();
    return image;
}

TEST_F(ShareCenterTest, QueuedItemsKeepTheirBytesBesideTheList) {
    // The clock starts beyond a 32-bit count of seconds, so the uid prefix check below fails if
    // the time is truncated.
    tvapp::test::VirtualClock clock(5000000000.5);  // past 2038: seconds need 64 bits
    const std::string folder = platform::FileUtil::join(platform::Paths::cachesDirectory(), "ShareCenter");
    const struct {
        const char* name;
        ShareItemRef item;
        std::optional<std::string> sideFile;  // nullopt: none; "jpeg": a JPEG of the picture
    } cases[] = {
        {"image", ShareItem::image(queuePicture(), std::string("p")), "jpeg"},
        {"file", ShareItem::file(std::string("%PDF\0x", 6), std::string("a.pdf"), std::string("application/pdf"), {}),
         std::string("%PDF\0x", 6)},
        {"text", ShareItem::text(std::string("hello")), std::nullopt},
    };
    // Counted across the cases: each add must append exactly one entry, at the end.
    size_t entries = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ShareCenter::addToOfflineQueue(c.item, "ShareTwitter"));
        auto queue = ShareCenter::getOfflineQueueList();
        ASSERT_TRUE(queue);
        ASSERT_EQ(queue->count(), ++entries);
        const Value entry = queue->at(entries - 1);
        EXPECT_EQ(entry["sharer"].str(), "ShareTwitter");
        EXPECT_EQ(entry["item"]["shareType"].intValue(), c.item->shareType());
        const std::string uid = entry["uid"].str();
        EXPECT_TRUE(ShareCenter::isValidOfflineUid(uid)) << uid;
        // A uid starts with sharer, type and whole seconds joined by dashes, so 5000000000.5
        // appears as 5000000000 with the fraction dropped.
        EXPECT_EQ(uid.rfind("ShareTwitter-" + std::to_string(c.item->shareType()) + "-5000000000-", 0), 0u) << uid;
        std::string bytes;
        // The optional is dereferenced on the assumption that the uid is valid, which the check
        // above expects.
        const bool hasSideFile = platform::FileUtil::readFile(*ShareCenter::offlineSideFilePath(uid), bytes);
        EXPECT_EQ(hasSideFile, c.sideFile.has_value());
        // The image side file is a re-encoded JPEG, so only its first bytes and decoded width are
        // checked. A file item's bytes, NUL included, must be kept exactly.
        if (c.sideFile == "jpeg") {
            auto decoded = platform::ui::UIImage::imageWithData(bytes);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(bytes.substr(0, 3), "\xff\xd8\xff");
            EXPECT_EQ(decoded->size().width, 8);
        } else if (c.sideFile) {
            EXPECT_EQ(bytes, *c.sideFile);
        }
    }
    // Atomic writes leave no temporary files behind: the list and two side files.
    EXPECT_EQ(platform::FileUtil::listDirectory(folder).size(), 3u);
}

TEST_F(ShareCenterTest, NothingIsWrittenWhenOfflineSharingIsOffOrTheIdCouldNameAPath) {
    const std::string folder = platform::FileUtil::join(platform::Paths::cachesDirectory(), "ShareCenter");
    auto image = ShareItem::image(queuePicture());
    // With allowOffline false, nothing is queued and the cache folder is not even created.
    configurator->values["allowOffline"] = Value(false);
    EXPECT_FALSE(ShareCenter::addToOfflineQueue(image, "ShareTwitter"));
    EXPECT_FALSE(platform::FileUtil::fileExists(folder));
    // Clearing the overrides returns every key to its framework default.
    configurator->values.clear();
    // Sharer names that could leave the folder or break the dash-separated uid: "..", a slash,
    // empty, a space and a dash. Each one is refused before anything at all is written.
    for (const char* hostile : {"../x", "a/b", "", "x y", "x-1"}) {
        SCOPED_TRACE(hostile);
        EXPECT_FALSE(ShareCenter::addToOfflineQueue(image, hostile));
        EXPECT_FALSE(platform::FileUtil::fileExists(platform::FileUtil::join(folder, "ShareOfflineQueue.plist")));
        EXPECT_TRUE(platform::FileUtil::listDirectory(folder).empty());
    }
    const struct {
        const char* uid;
        bool valid;
    } uids[] = {
        {"ShareTwitter-3-5000000000--12345", true},
        {"Share_X2-1-0-0", true},
        {"../x-1-2-3", false},
        {"a/b-1-2-3", false},
        {"ShareTwitter-3-5-6-7", false},
        {"ShareTwitter-3-5---7", false},
        {"ShareTwitter-3-5", false},
        {"ShareTwitter-3-5-7\n", false},
        {"", false},
    };
    // Accepted uids have four dash-separated fields, the last of which may be negative, as in
    // "--12345". Rejected are path characters, five fields, an empty field, three fields, a
    // trailing newline and the empty string. offlineSideFilePath gives a path exactly when the uid
    // is valid.
    for (const auto& u : uids) {
        SCOPED_TRACE(u.uid);
        EXPECT_EQ(ShareCenter::isValidOfflineUid(u.uid), u.valid);
        EXPECT_EQ(ShareCenter::offlineSideFilePath(u.uid).has_value(), u.valid);
    }
}

TEST_F(ShareCenterTest, AQueueThatCannotBeWrittenIsNotReportedAsQueued) {
    const std::string folder = platform::FileUtil::join(platform::Paths::cachesDirectory(), "ShareCenter");
    // A regular file where the queue folder should go, so the folder cannot be created.
    ASSERT_TRUE(platform::FileUtil::writeFileAtomically(folder, "a file where the folder goes"));
    // Items with and without a side file both fail, and afterwards no list can be read.
    EXPECT_FALSE(ShareCenter::addToOfflineQueue(ShareItem::image(queuePicture()), "ShareTwitter"));
    EXPECT_FALSE(ShareCenter::addToOfflineQueue(ShareItem::text(std::string("t")), "ShareTwitter"));
    EXPECT_FALSE(ShareCenter::getOfflineQueueList());
}

// Two processes queueing at once (as two launches would) each read, change and write the list
// under its lock: every share of both is there afterwards, each once.
TEST_F(ShareCenterTest, TwoProcessesQueueingAtOnceKeepEveryShare) {
    constexpr size_t kSharesEach = 40;
    // A pipe used as a start gate: each child blocks in read until every write end is closed, and
    // read returns 0 only then. If a byte arrives or the read fails, ok is false and the child
    // exits 1.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (const char* who : {"first", "second"}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child closes its own copy of the write end first; otherwise that open end would keep
        // its read from ever reaching end of file.
        if (pid == 0) {
            ::close(go[1]);
            char c;
            bool ok = ::read(go[0], &c, 1) == 0;  // all start when the pipe closes
            for (size_t i = 0; ok && i < kSharesEach; ++i)
                ok = ShareCenter::addToOfflineQueue(ShareItem::text(std::string(who) + " " + std::to_string(i)),
                                                    "ShareTwitter");
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    // Each child must exit with 0, which means all 40 of its additions reported success.
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The list must hold 80 entries with all 80 texts, so neither process overwrote a change made
    // by the other.
    const platform::ArrayRef queue = ShareCenter::getOfflineQueueList();
    ASSERT_TRUE(queue);
    std::set<std::string> texts;
    for (const Value& entry : *queue) texts.insert(entry["item"]["text"].str());
    EXPECT_EQ(queue->count(), 2 * kSharesEach);
    for (const char* who : {"first", "second"})
        for (size_t i = 0; i < kSharesEach; ++i)
            EXPECT_TRUE(texts.count(std::string(who) + " " + std::to_string(i))) << who << " " << i;
}

// A replay taking its entry out while shares are queued on another thread: the removal's
// read-change-write holds the lock as the additions' do, so no queued share is lost and no
// removed entry comes back.
TEST_F(ShareCenterTest, QueueingWhileReplayedEntriesLeaveKeepsBothChanges) {
    constexpr size_t kReplayed = 30;
    // Seeds 30 entries; their uids form the set that the removals must take out.
    for (size_t i = 0; i < kReplayed; ++i)
        ASSERT_TRUE(ShareCenter::addToOfflineQueue(ShareItem::text("replayed " + std::to_string(i)), "ShareTwitter"));
    const platform::ArrayRef seeded = ShareCenter::getOfflineQueueList();
    ASSERT_TRUE(seeded);
    std::set<std::string> replayed;
    for (const Value& entry : *seeded) replayed.insert(entry["uid"].str());
    ASSERT_EQ(replayed.size(), kReplayed);

    // The fields are atomic because the worker thread and the test thread both read and write
    // them. The shared_ptr keeps them alive in the worker's copy.
    struct Adding {
        std::atomic<size_t> added{0};
        std::atomic<bool> refused{false}, removalsDone{false};
    };
    auto adding = std::make_shared<Adding>();
    // Queues until the removals are over, so that every removal runs beside an addition.
    tvapp::test::Worker adder([adding] {
        // The text uses the count before it is incremented, so the texts run "queued 0", "queued
        // 1" and so on, and added ends up equal to the number of attempts. A refused add stops the
        // loop.
        do {
            const std::string text = "queued " + std::to_string(adding->added.load());
            if (!ShareCenter::addToOfflineQueue(ShareItem::text(text), "ShareTwitter")) adding->refused = true;
            ++adding->added;
        } while (!adding->removalsDone && !adding->refused);
    });
    // Waits until the first addition is done, so the removals overlap the additions. The result is
    // asserted only after the worker has been joined.
    const bool adderStarted = tvapp::test::pumpUntil([&] { return adding->added > 0; });
    size_t removed = 0;
    // Every seeded uid is removed, and each removal must report success.
    for (const std::string& uid : replayed) removed += ShareCenter::removeFromOfflineQueue(uid) ? 1 : 0;
    adding->removalsDone = true;
    ASSERT_TRUE(adder.joinWithin(tvapp::test::kEventWaitSeconds)) << "the additions did not stop";
    ASSERT_TRUE(adderStarted);
    EXPECT_FALSE(adding->refused);
    EXPECT_EQ(removed, kReplayed);

    // No removed uid may appear again, and since no add was refused, each queued text must appear
    // exactly once and the entry count must equal added.
    const platform::ArrayRef queue = ShareCenter::getOfflineQueueList();
    ASSERT_TRUE(queue);
    std::multiset<std::string> texts;
    for (const Value& entry : *queue) {
        EXPECT_FALSE(replayed.count(entry["uid"].str())) << "a removed entry came back: " << entry["uid"].str();
        texts.insert(entry["item"]["text"].str());
    }
    EXPECT_EQ(queue->count(), adding->added.load());
    for (size_t i = 0; i < adding->added; ++i)
        EXPECT_EQ(texts.count("queued " + std::to_string(i)), 1u) << "queued " << i;
}

// A list that does not read is moved aside, bytes and all, with one log line; the next share
// starts a new list instead of overwriting it, and a removal does the same.
TEST_F(ShareCenterTest, ADamagedListIsSetAsideNotOverwritten) {
    const std::string path = ShareCenter::offlineQueueListPath();
    const std::string aside = path + ".corrupt";
    // A plist cut off in the middle of an entry, so it does not parse.
    const std::string damaged = "<?xml version=\"1.0\"?><plist><array><dict><key>uid</key>";
    const struct {
        const char* name;
        std::function<bool()> change;
        size_t entriesAfter;
    } cases[] = {
        {"Queueing",
         [] { return ShareCenter::addToOfflineQueue(ShareItem::text(std::string("after")), "ShareTwitter"); }, 1},
        {"Removing", [] { return ShareCenter::removeFromOfflineQueue("ShareTwitter-3-5-6"); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the damaged list alone: the list and any earlier set-aside copy
        // are deleted first.
        platform::FileUtil::removeItem(path);
        platform::FileUtil::removeItem(aside);
        ASSERT_TRUE(platform::FileUtil::writeFileAtomically(path, damaged));
        platform::LogCapture log;
        // The change still succeeds. The damaged bytes are found unchanged at ".corrupt", and
        // exactly one log line mentions "moved aside".
        EXPECT_TRUE(c.change());
        std::string kept;
        ASSERT_TRUE(platform::FileUtil::readFile(aside, kept));
        EXPECT_EQ(kept, damaged);
        size_t lines = 0;
        for (const std::string& line : log.lines()) lines += line.find("moved aside") != std::string::npos ? 1 : 0;
        EXPECT_EQ(lines, 1u);
        const platform::ArrayRef queue = ShareCenter::getOfflineQueueList();
        // After queueing, the new list holds just the new entry; after removing a uid it never
        // held, there are no entries or no list at all.
        EXPECT_EQ(queue ? queue->count() : 0u, c.entriesAfter);
    }
}

// A folder of the user's at "<list>.corrupt" is not in the way: it keeps what it holds, the
// damaged list goes to the next free name, and the share is queued in a new list.
TEST_F(ShareCenterTest, AFolderAtTheSetAsideNameStaysAndADamagedListIsStillSetAside) {
    const std::string path = ShareCenter::offlineQueueListPath();
    const std::string aside = path + ".corrupt";
    const std::string damaged = "<?xml version=\"1.0\"?><plist><array><dict><key>uid</key>";
    ASSERT_TRUE(platform::FileUtil::writeFileAtomically(path, damaged));
    // A folder with a file inside, at the set-aside name; it must be left as it is, and the
    // damaged list goes to ".1" instead.
    ASSERT_TRUE(platform::FileUtil::createDirectory(aside, 0700));
    ASSERT_TRUE(platform::FileUtil::writeFileAtomically(aside + "/inside", "the user's"));
    platform::LogCapture log;
    EXPECT_TRUE(ShareCenter::addToOfflineQueue(ShareItem::text(std::string("after")), "ShareTwitter"));
    EXPECT_EQ(tvapp::test::describeEntry(aside), "a folder of inside (a file of the user's)");
    EXPECT_EQ(tvapp::test::describeEntry(aside + ".1"), "a file of " + damaged);
    const platform::ArrayRef queue = ShareCenter::getOfflineQueueList();
    EXPECT_EQ(queue ? queue->count() : 0u, 1u);
}

// ---- errors ----

TEST_F(ShareCenterTest, ErrorsCarryTheFilledTextWithoutFormattingOutsideText) {
    // %@ and %i are filled from the arguments, and %% becomes %. With no arguments the text stays
    // literal, %s and %n included, and two arguments for a single %@ also leave the text unfilled.
    const struct {
        platform::ErrorRef error;
        const char* text;
    } cases[] = {
        {ShareCenter::error("Sorry, %@ encountered an error. Please try again.", {Value("Diigo")}),
         "Sorry, Diigo encountered an error. Please try again."},
        {ShareCenter::error("%i of %@ sent (100%%)", {Value(2), Value("3")}), "2 of 3 sent (100%)"},
        {ShareCenter::error("reply: %@ %s %n %d"), "reply: %@ %s %n %d"},
        {ShareCenter::error("one %@", {Value("a"), Value("b")}), "one %@"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Every error built by ShareCenter::error uses the domain "shareframework" and code 1.
        EXPECT_EQ(c.error->domain(), "shareframework");
        EXPECT_EQ(c.error->code(), 1);
        EXPECT_EQ(c.error->localizedDescription(), c.text);
    }
}

// ---- presentation ----

// A sharer-like screen: a navigation controller that tells the centre when it went away.
class SharerScreen : public platform::ui::UINavigationController {
public:
    void viewDidDisappear(bool animated) override {
        UINavigationController::viewDidDisappear(animated);
        // Reports the disappearance to the centre, as a sharer screen does; the presentation tests
        // rely on this to clear the current view.
        ShareCenter::currentHelper()->viewWasDismissed();
    }
    std::string className() const override { return "SharerScreen"; }
};

class TintedScreen final : public UIViewController {
public:
    // Its class name matches TestConfigurator::barTintForView, so a bar tinted for it turns red.
    std::string className() const override { return "TintedScreen"; }
};

class ShareCenterPresentationTest : public ShareCenterTest {
protected:
    void SetUp() override {
        ShareCenterTest::SetUp();
        home = UIViewController::create();
        // home becomes the window's root, so presentations go onto it.
        window = platform::ui::Automation::showRootViewController(home);
    }
    static std::shared_ptr<SharerScreen> sharerScreen() {
        return platform::ui::UINavigationController::makeWithRoot<SharerScreen>(UIViewController::create());
    }

    // With a virtual clock, the centre's delayed presentation runs only when the test advances
    // time.
    tvapp::test::VirtualClock clock;
    std::shared_ptr<UIViewController> home;
    std::shared_ptr<platform::ui::UIWindow> window;
};

TEST_F(ShareCenterPresentationTest, AScreenIsPresentedInANavigationControllerWithTheConfiguredBar) {
    configurator->values["barStyle"] = Value("UIBarStyleBlackOpaque");
    auto center = ShareCenter::currentHelper();
    EXPECT_EQ(center->getCurrentRootViewController(), home);
    auto screen = UIViewController::make<TintedScreen>();
    // A plain controller is wrapped in an XUINavigationController and presented as a form sheet
    // with a vertical cover. Bar and toolbar take the configured black style, and the tint is red
    // because the top screen is a TintedScreen.
    center->showViewController(screen);
    auto wrapper = std::dynamic_pointer_cast<common::ext::XUINavigationController>(home->presentedViewController());
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(wrapper->topViewController(), screen);
    EXPECT_EQ(center->currentView(), wrapper);
    EXPECT_EQ(center->currentRootViewController(), home);
    EXPECT_EQ(center->rootViewForCustomUIDisplay(), wrapper);
    EXPECT_EQ(wrapper->modalPresentationStyle(), platform::ui::UIModalPresentationFormSheet);
    EXPECT_EQ(wrapper->modalTransitionStyle(), platform::ui::UIModalTransitionStyleCoverVertical);
    EXPECT_EQ(wrapper->navigationBar()->barStyle(), platform::ui::UIBarStyleBlack);
    EXPECT_EQ(wrapper->toolbar()->barStyle(), platform::ui::UIBarStyleBlack);
    ASSERT_TRUE(wrapper->navigationBar()->tintColor());
    EXPECT_TRUE(wrapper->navigationBar()->tintColor()->isEqual(*platform::ui::UIColor::redColor()));

    auto other = UIViewController::create();
    // A root set by the application takes precedence over the window's root.
    ShareCenter::setRootViewController(other);
    EXPECT_EQ(center->getCurrentRootViewController(), other) << "a root set by the application comes first";
}

// The one way a sharer puts a screen on itself: pushed onto the sharer, which ShareCenter
// presents as it is; the bar takes the configured colour only when asked, for the object named
// (the sharer itself by default: its class here is named "TintedScreen").
TEST_F(ShareCenterPresentationTest, ASharerPutsAScreenOnItselfWithTheBarTintForTheObjectNamed) {
    // Registers a test sharer class named "TintedScreen" for the length of the test, so
    // Sharer::create gives a TestSharer and barTintForView returns red for the sharer itself.
    sns::sharing::test::ScopedTestSharerClass tinted("TintedScreen");
    using BarTint = sns::sharing::test::TestSharer::BarTint;
    const auto tintedScreen = UIViewController::make<TintedScreen>();
    const struct {
        const char* name;
        BarTint tint;
        platform::ObjectRef tintFor;
        bool red;
    } cases[] = {
        {"kept", BarTint::Kept, nullptr, false},
        {"configured for the sharer", BarTint::Configured, nullptr, true},
        {"configured for a plain screen", BarTint::Configured, UIViewController::create(), false},
        {"configured for a tinted screen", BarTint::Configured, tintedScreen, true},
    };
    // Kept leaves the tint unset. Configured with no object uses the sharer, named TintedScreen,
    // and gives red; for a plain screen it gives no tint, and for a TintedScreen it gives red.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sharer = std::dynamic_pointer_cast<sns::sharing::test::TestSharer>(Sharer::create("TintedScreen"));
        ASSERT_TRUE(sharer);
        auto screen = UIViewController::create();
        sharer->presentScreen(screen, c.tint, c.tintFor);
        EXPECT_EQ(sharer->topViewController(), screen);
        EXPECT_EQ(home->presentedViewController(), sharer) << "a sharer is presented as it is";
        EXPECT_EQ(static_cast<bool>(sharer->navigationBar()->tintColor()), c.red);
        if (c.red) EXPECT_TRUE(sharer->navigationBar()->tintColor()->isEqual(*platform::ui::UIColor::redColor()));
        // The dismissal makes the sharer report its disappearance, which clears the centre's
        // current view before the next case.
        home->dismissViewControllerAnimated(false);
        EXPECT_FALSE(ShareCenter::currentHelper()->currentView()) << "the sharer reported that it went";
    }
}

TEST_F(ShareCenterPresentationTest, ASecondScreenFollowsTwoHundredthsOfASecondAfterTheFirstWent) {
    auto center = ShareCenter::currentHelper();
    auto first = sharerScreen();
    // A navigation controller is presented without a wrapper, and its toolbar keeps the default
    // style because no bar style is configured.
    center->showViewController(first);
    EXPECT_EQ(home->presentedViewController(), first) << "a navigation controller is presented as it is";
    EXPECT_EQ(first->toolbar()->barStyle(), platform::ui::UIBarStyleDefault);
    auto second = UIViewController::create();
    // Showing a second screen while the first is up dismisses the first and parks the second as
    // pending; the first's disappearance clears the current view.
    center->showViewController(second);
    EXPECT_FALSE(home->presentedViewController()) << "the first is dismissed";
    EXPECT_EQ(center->pendingView(), second);
    EXPECT_FALSE(center->currentView());
    // 5 ms either side: the clock counts from 1.7e9 s, where small steps do not add up exactly.
    clock.advance(0.015);
    EXPECT_FALSE(home->presentedViewController());
    clock.advance(0.01);
    auto shown = std::dynamic_pointer_cast<platform::ui::UINavigationController>(home->presentedViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->topViewController(), second);
    EXPECT_FALSE(center->pendingView());
}

TEST_F(ShareCenterPresentationTest, HidingDismissesOnceAndTellsTheRunLoopAfterwards) {
    int finished = 0;
    // Counts the hide-finished notifications, each of which must be posted with no object.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(kShareHideCurrentViewFinished, nullptr,
                                                                           [&](const platform::Notification& n) {
                                                                               EXPECT_FALSE(n.object);
                                                                               ++finished;
                                                                           });
    auto center = ShareCenter::currentHelper();
    center->showViewController(UIViewController::create());
    // A plain controller does not report its disappearance, so the centre stays in its dismissing
    // state. The notification is queued on the run loop and arrives only once pumpPending runs.
    center->hideCurrentViewControllerAnimated(false);
    EXPECT_FALSE(home->presentedViewController());
    EXPECT_TRUE(center->isDismissingView()) << "a plain screen does not report its disappearance";
    EXPECT_EQ(finished, 0) << "posted, not sent from inside the dismissal";
    tvapp::test::pumpPending();
    EXPECT_EQ(finished, 1);

    auto later = UIViewController::create();
    // While a dismissal is under way, a further hide does nothing, even though another screen is
    // now presented.
    home->presentViewController(later, false);
    center->hideCurrentViewControllerAnimated(false);
    EXPECT_EQ(home->presentedViewController(), later) << "nothing while a dismissal is under way";

    // Dismissed by hand and then reported to the centre, which ends the dismissing state.
    home->dismissViewControllerAnimated(false);
    center->viewWasDismissed();
    EXPECT_FALSE(center->isDismissingView());
    auto sharer = sharerScreen();
    // A SharerScreen reports its own disappearance, so once hidden it is no longer dismissing and
    // the current view is cleared; pumping delivers the second notification.
    center->showViewController(sharer);
    center->hideCurrentViewController();
    EXPECT_FALSE(center->isDismissingView()) << "the sharer reported that it went";
    EXPECT_FALSE(center->currentView());
    tvapp::test::pumpPending();
    EXPECT_EQ(finished, 2);
}

TEST_F(ShareCenterPresentationTest, AMailComposerGoingAwayEndsItsPresentation) {
    auto center = ShareCenter::currentHelper();
    // The mail composer's disappearance reaches the centre as a sharer's does, so the next screen
    // waits as pending with no current view, and 0.025 s later it is presented.
    center->showViewController(platform::ui::MFMailComposeViewController::create());
    auto next = UIViewController::create();
    center->showViewController(next);
    EXPECT_EQ(center->pendingView(), next);
    EXPECT_FALSE(center->currentView()) << "the composer's disappearance reached the centre";
    clock.advance(0.025);
    auto shown = std::dynamic_pointer_cast<platform::ui::UINavigationController>(home->presentedViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->topViewController(), next);
}

}  // namespace
