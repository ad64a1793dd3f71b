// The note sharer against a note service played by the Thrift library's own HTTP server: the
// login check on its worker, the note each kind of item becomes (its exact ENML, resources,
// tags, notebook and time), the service's errors, and a store that never answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/crypto/Digest.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/XmlReader.h"
#include "platform/ui/Automation.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "src/sns/services/evernote/ShareEvernote.h"
#include "src/sns/services/evernote/ShareEvernoteENML.h"
#include "src/sns/services/evernote/ShareEvernoteItem.h"
#include "tests/src/sns/services/ServiceSharerFixture.h"
#include "tests/src/sns/services/evernote/EvernoteTestStore.h"
#include "tests/src/sns/sharing/SharerOutcomes.h"
#include "tests/support/RunLoopPump.h"
#include "tools/httpserver/HttpTestServer.h"

namespace sns::services::evernote {
namespace {

namespace edam = clients::evernote::edam;
using sharing::ShareCenter;
using sharing::ShareFormController;
using sharing::ShareItem;
using sharing::test::SharerOutcomes;

// Returns a solid-filled image of the given size; tests encode it to JPEG themselves to predict
// the sent resource's size and hash.
platform::ui::UIImageRef evernotePicture(double width, double height) {
    platform::ui::UIGraphicsBeginImageContext({width, height});
    auto* ctx = platform::ui::UIGraphicsGetCurrentContext();
    ctx->setRGBFillColor(0.9, 0.3, 0.1, 1);
    ctx->fillRect({{0, 0}, {width, height}});
    auto image = platform::ui::UIGraphicsGetImageFromCurrentImageContext();
    platform::ui::UIGraphicsEndImageContext();
    return image;
}

// A notebook with only a guid and the default flag, enough for the sharer to choose the default
// one.
edam::EDAMNotebook evernoteNotebook(const std::string& guid, bool isDefault) {
    edam::EDAMNotebook notebook;
    notebook.__set_guid(guid);
    notebook.__set_defaultNotebook(isDefault);
    return notebook;
}

class ShareEvernoteTest : public services::test::ServiceSharerFixture {
protected:
    void SetUp() override {
        ServiceSharerFixture::SetUp();
        // Points the sharer's configured addresses and keys at the test store; the key names are
        // the ones the sharer reads.
        configurator->values["evernoteUserStoreURL"] = platform::Value(store.userStoreURL());
        configurator->values["evernoteNetStoreURLBase"] = platform::Value(store.noteStoreURLBase());
        configurator->values["evernoteConsumerKey"] = platform::Value(store.consumerKey);
        configurator->values["evernoteSecret"] = platform::Value(store.consumerSecret);
        // Default script for every test: two notebooks with the second as default, so notes land
        // in "nb-2" unless a test replaces the script.
        store.setScript({.notebooks = {evernoteNotebook("nb-1", false), evernoteNotebook("nb-2", true)}});
        // Hands the fixture this store's canaries.
        canaries = &store.canaries;
    }
    void TearDown() override {
        // The time-out is set on the class, so the shorter value the hanging-store test sets would
        // otherwise carry into later tests.
        ShareEvernote::setStoreTimeOutForTesting(30);
        ServiceSharerFixture::TearDown();
    }
    std::shared_ptr<ShareFormController> shownForm() const { return shownOnSharer<ShareFormController>(); }
    // Stores the store's account under the sharer's name, so a send goes straight to the services
    // without the login form.
    void storeLogin() {
        ASSERT_TRUE(ShareCenter::setAuthValue(platform::Secret(store.user), "username", "ShareEvernote"));
        ASSERT_TRUE(ShareCenter::setAuthValue(platform::Secret(store.password), "password", "ShareEvernote"));
    }
    // Dismisses every alert and presented controller a previous case left, then pumps, so the next
    // case starts from an empty screen.
    void closeEverything() {
        for (const auto& alert : platform::ui::UIAlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        if (home->presentedViewController()) home->dismissViewControllerAnimated(false);
        tvapp::test::pumpPending();
    }
    // Sends the item with a stored login; the outcomes once the send has ended.
    std::vector<std::string> sendAndWait(const sharing::ShareItemRef& item, SharerOutcomes& outcomes,
                                         sharing::SharerRef* kept = nullptr) {
        storeLogin();
        auto sharer = sharing::SharerClass::named("ShareEvernote")->create();
        sharer->setItem(item);
        EXPECT_TRUE(sharer->send());
        // Two reports mean the send ended: "started", then "finished" or "failed".
        EXPECT_TRUE(tvapp::test::pumpUntil([&] { return outcomes.all.size() >= 2; }, 20));
        // Hands the sharer back when asked, so a test can read its pending action after the send.
        if (kept) *kept = sharer;
        return outcomes.all;
    }

    test::EvernoteTestStore store;
};

TEST_F(ShareEvernoteTest, LoginChecksTheVersionAndTheCredentialsOnItsWorker) {
    const struct {
        const char* name;
        std::string password;
        bool versionAccepted;
        std::vector<std::string> alerts;
        bool stored;
    } cases[] = {
        {"accepted", store.password, true, {}, true},
        {"wrong password", "not-it", true, {"Login Error: Your username and password did not match"}, false},
        {"old client",
         store.password,
         false,
         {"EDMA Error: EDMA Version is too old.", "Login Error: Your username and password did not match"},
         false},
    };
    // Each case logs out first, so sharing the item shows the login form again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        closeEverything();
        sharing::SharerClass::named("ShareEvernote")->logout();
        // Only the version answer changes; the credentials the store accepts stay those of SetUp.
        store.setScript({.versionAccepted = c.versionAccepted});
        SharerOutcomes outcomes;
        auto sharer = sharing::Sharer::shareItem("ShareEvernote", ShareItem::text("a note"));
        auto login = shownForm();
        ASSERT_TRUE(login);
        ASSERT_TRUE(platform::ui::Automation::typeText(cell(*login, 0)->textField(), store.user));
        ASSERT_TRUE(platform::ui::Automation::typeText(cell(*login, 1)->textField(), c.password));
        // Counts the version checks before the tap, so the check below proves this login made
        // exactly one.
        const size_t checks = store.versionsChecked().size();
        ASSERT_TRUE(login->navigationItem()->rightBarButtonItem()->sendAction());
        // A stored login ends with a report and a refused one with its alerts, so the wait watches
        // whichever the case expects.
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return c.stored ? !outcomes.all.empty() : alerts() == c.alerts; }));
        EXPECT_EQ(alerts(), c.alerts);
        EXPECT_EQ(ShareCenter::getAuthValueForKey("password", "ShareEvernote").has_value(), c.stored);
        ASSERT_EQ(store.versionsChecked().size(), checks + 1);
        EXPECT_EQ(store.versionsChecked().back().clientName, "DozezaRod EDMA");
        EXPECT_EQ(store.versionsChecked().back().major, 1);
        EXPECT_EQ(store.versionsChecked().back().minor, 16);
        // The key is compared only where the version was accepted; in the wrong-password case
        // authenticate still recorded it before refusing.
        if (c.versionAccepted) EXPECT_EQ(store.consumerKeysSeen().back(), store.consumerKey);
    }
}

TEST_F(ShareEvernoteTest, EachItemBecomesOneNote) {
    // The JPEG at quality 0.6 and its MD5 give the dimensions and hash the picture case expects in
    // its en-media element.
    const auto picture = evernotePicture(640, 480);
    const std::string jpeg = platform::ui::UIImageJPEGRepresentation(picture, 0.6);
    const std::string md5 = platform::crypto::md5Hex(jpeg);
    const std::string header = kShareEvernoteENMLHeader;
    // In the untitled text case each markup tag becomes a space: "line one\n<b>bold</b> end" turns
    // into "line one\n bold  end", with two spaces where "</b>" sat before " end".
    const struct {
        const char* name;
        sharing::ShareItemRef item;
        std::vector<edam::EDAMNotebook> notebooks;
        const char* title;
        std::string content;
        const char* sourceURL;  // "" when unset
        std::vector<std::string> tags;
        const char* mime;  // of the one resource, "" when none
    } cases[] = {
        {"a link with a title",
         ShareItem::URL(platform::net::Url::parse("http://127.0.0.1/news/1?a=b"), "Bridge opens"),
         {evernoteNotebook("nb-1", false), evernoteNotebook("nb-2", true)},
         "Bridge opens",
         header + "<h1><a href=\"http://127.0.0.1/news/1?a=b\">Bridge opens</a></h1>" +
             "<p><a href=\"http://127.0.0.1/news/1?a=b\">http://127.0.0.1/news/1?a=b</a></p></en-note>",
         "http://127.0.0.1/news/1?a=b",
         {},
         ""},
        {"an untitled text",
         ShareItem::text("line one\n<b>bold</b> end"),
         {},
         "Untitled",
         header + "<p>line one\n bold  end</p></en-note>",
         "",
         {},
         ""},
        {"a picture",
         ShareItem::image(picture, "Sunset"),
         {},
         "Sunset",
         header + "<h1>Sunset</h1><p><en-media type=\"image/jpeg\" height=\"480\" width=\"640\" hash=\"" + md5 +
             "\"/></p></en-note>",
         "",
         {},
         "image/jpeg"},
        {"a file",
         ShareItem::file(std::string("%PDF-1.4 x"), "a.pdf", "application/pdf", "Report"),
         {},
         "Report",
         header + "<h1>Report</h1><p><en-media type=\"application/pdf\" hash=\"" +
             platform::crypto::md5Hex("%PDF-1.4 x") + "\"/></p></en-note>",
         "",
         {},
         "application/pdf"},
        {"markup in the title", ShareItem::text("x"), {}, "R&D <b>", "", "", {}, ""},
    };
    // Set after the table is built: the text case at index 1 gets tags split at each single space,
    // so the double space yields an empty middle tag, checked after the loop as {"a", "", "b"}.
    cases[1].item->setTags("a  b");
    // The last case's title is set here since the text constructor takes none; its markup is
    // checked by parsing rather than by exact content.
    cases[4].item->setTitle("R&D <b>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case scripts its own notebooks; an empty list leaves the note without a notebook.
        store.setScript({.notebooks = c.notebooks});
        SharerOutcomes outcomes;
        EXPECT_EQ(sendAndWait(c.item, outcomes), (std::vector<std::string>{"started", "finished"}));
        const auto notes = store.notes();
        ASSERT_FALSE(notes.empty());
        const edam::EDAMNote& note = notes.back();
        EXPECT_EQ(note.title, c.title);
        // An empty expected content skips the exact match; the markup case is checked by parsing
        // below.
        if (!c.content.empty()) EXPECT_EQ(note.content, c.content);
        // An empty sourceURL in the table means the field must be unset, not set to an empty
        // string.
        EXPECT_EQ(note.attributes.__isset.sourceURL, *c.sourceURL != '\0');
        EXPECT_EQ(note.attributes.sourceURL, c.sourceURL);
        EXPECT_EQ(note.__isset.notebookGuid, !c.notebooks.empty()) << "no default notebook: left out";
        // With notebooks listed, the default one is chosen even though it comes second.
        if (!c.notebooks.empty()) EXPECT_EQ(note.notebookGuid, "nb-2");
        // created is in milliseconds; a multiple of 1000 means whole seconds were sent.
        EXPECT_EQ(note.created % 1000, 0) << "whole seconds";
        // The resources field is set even when the list is empty.
        EXPECT_TRUE(note.__isset.resources);
        ASSERT_EQ(note.resources.size(), *c.mime ? 1u : 0u);
        if (*c.mime) {
            const auto& resource = note.resources[0];
            EXPECT_EQ(resource.mime, c.mime);
            // The hash is the raw MD5 of the body, the size is the body length, and recognition is
            // a copy of the same data.
            EXPECT_EQ(resource.data.bodyHash, platform::crypto::md5(resource.data.body));
            EXPECT_EQ(resource.data.size, static_cast<int32_t>(resource.data.body.size()));
            EXPECT_EQ(resource.recognition, resource.data);
        }
        if (std::string(c.name) == "markup in the title") {
            // Parses from the en-note element on, leaving out the header, and collects the
            // character data.
            const std::string body = note.content.substr(note.content.find("<en-note"));
            struct Reader : platform::XmlReaderDelegate {
                std::string text;
                void foundCharacters(std::string_view piece) override { text += piece; }
            } reader;
            platform::XmlReader xml(body);
            EXPECT_TRUE(xml.parse(reader)) << note.content;
            // Seven characters are exactly "R&D <b>", so the escapes decoded back to text and no b
            // element was opened.
            EXPECT_EQ(reader.text.substr(0, 7), "R&D <b>") << "the title stays text";
        }
    }
    // The second stored note comes from the untitled text case, the only one given tags.
    EXPECT_EQ(store.notes()[1].tagNames, (std::vector<std::string>{"a", "", "b"}));
    // Every note store call carried the token authenticate handed out.
    for (const auto& seen : store.tokensSeen()) EXPECT_EQ(seen, store.token);
}

TEST_F(ShareEvernoteTest, APreparedNoteKeepsItsFieldsAndGetsItsPicturesFetched) {
    const std::string jpeg = platform::ui::UIImageJPEGRepresentation(evernotePicture(32, 24), 0.8);
    tvapp::test::HttpTestServer pictures;
    // Only /p.jpg serves the picture; every other path answers bytes labelled image/jpeg that do
    // not decode.
    pictures.setHandler([&jpeg](const tvapp::test::TestRequest& r) {
        return r.path() == "/p.jpg" ? tvapp::test::TestResponse::text(jpeg, 200, "image/jpeg")
                                    : tvapp::test::TestResponse::text("not a picture", 200, "image/jpeg");
    });
    // A resource as a prepared note holds it before fetching: a MIME type and a source address,
    // with no data.
    const auto fetched = [](const std::string& url) {
        edam::EDAMResource resource;
        resource.__set_mime("image/jpeg");
        edam::EDAMResourceAttributes attributes;
        attributes.__set_sourceURL(url);
        resource.__set_attributes(attributes);
        return resource;
    };
    const std::string good = pictures.baseUrl() + "/p.jpg", bad = pictures.baseUrl() + "/broken.jpg";
    auto note = std::make_shared<edam::EDAMNote>();
    note->__set_title("Prepared");
    note->__set_notebookGuid("nb-chosen");
    note->__set_tagNames({"kept"});
    // The content refers to both pictures by address; only the one that decodes may be replaced.
    note->__set_content("<en-note><img src=\"" + good + "\" /><img src=\"" + bad + "\" /></en-note>");
    note->__set_resources({fetched(good), fetched(bad)});
    auto item = ShareEvernoteItem::create();
    item->setShareType(sharing::ShareTypeText);
    // The item's text and tags are ignored because the item carries a whole note.
    item->setText("ignored: the note has its content");
    item->setTags("not used");
    item->setNote(note);

    SharerOutcomes outcomes;
    EXPECT_EQ(sendAndWait(item, outcomes), (std::vector<std::string>{"started", "finished"}));
    const auto notes = store.notes();
    ASSERT_FALSE(notes.empty());
    const edam::EDAMNote& sent = notes.back();
    EXPECT_EQ(sent.title, "Prepared") << "no item title: the note's";
    EXPECT_EQ(sent.notebookGuid, "nb-chosen");
    EXPECT_EQ(sent.tagNames, std::vector<std::string>{"kept"});
    ASSERT_EQ(sent.resources.size(), 2u);
    EXPECT_EQ(sent.resources[0].data.body, jpeg);
    EXPECT_EQ(sent.resources[0].recognition, sent.resources[0].data);
    EXPECT_FALSE(sent.resources[1].__isset.data) << "a picture that does not decode stays without data";
    // The fetched picture's img becomes an en-media element with its decoded 32 by 24 size and
    // hash, while the broken one keeps its img tag.
    EXPECT_EQ(sent.content, "<en-note><en-media type=\"image/jpeg\" height=\"24\" width=\"32\" hash=\"" +
                                platform::crypto::md5Hex(jpeg) + "\"/><img src=\"" + bad + "\" /></en-note>");
}

TEST_F(ShareEvernoteTest, ServiceErrorsEndTheSendOrAskForANewLogin) {
    const struct {
        const char* name;
        test::EvernoteTestStore::Script script;
        // True for the codes after which the sharer keeps the send pending and asks for a new
        // login, rather than only failing.
        bool relogin;
    } cases[] = {
        {"invalid auth", {.userErrorCode = 8}, true},
        {"auth expired", {.userErrorCode = 9}, true},
        {"permission denied", {.userErrorCode = 3}, false},
        {"system error", {.systemError = true}, false},
        {"notebook not found", {.notFound = true}, false},
        {"client version refused", {.versionAccepted = false}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        closeEverything();
        // Replaces the default script, so these cases run with no notebooks listed.
        store.setScript(c.script);
        SharerOutcomes outcomes;
        sharing::SharerRef sharer;
        EXPECT_EQ(sendAndWait(ShareItem::text("a note"), outcomes, &sharer),
                  (std::vector<std::string>{"started", "failed"}));
        if (c.relogin) {
            // The send stays pending, to go out again after the new login.
            EXPECT_EQ(sharer->pendingAction(), sharing::SharePendingSend);
            EXPECT_EQ(outcomes.lastError->localizedDescription(), "Could not authenticate you. Please relogin.");
        } else {
            EXPECT_EQ(outcomes.lastError->localizedDescription(), "There was a problem sharing with Evernote");
        }
    }
}

TEST_F(ShareEvernoteTest, AStoreThatNeverAnswersFailsTheSendInTime) {
    tvapp::test::HttpTestServer hanging;
    // Never answers, so the note store call can only end by the sharer's own time-out.
    hanging.setHandler([](const tvapp::test::TestRequest&) {
        return tvapp::test::TestResponse::withFault(tvapp::test::TestResponse::Fault::NoReply);
    });
    // Only the note store points at the silent server; the user store is still the test store, so
    // the login succeeds and the send stalls at the note store.
    configurator->values["evernoteNetStoreURLBase"] = platform::Value(hanging.baseUrl() + "/edam/note/");
    // With the pump advancing the clock by 0.25 each round, a time-out of 5 needs at least 20
    // rounds before the send fails.
    ShareEvernote::setStoreTimeOutForTesting(5);
    storeLogin();
    SharerOutcomes outcomes;
    auto sharer = sharing::SharerClass::named("ShareEvernote")->create();
    sharer->setItem(ShareItem::text("a note"));
    ASSERT_TRUE(sharer->send());
    ASSERT_TRUE(tvapp::test::pumpUntil([&] {
        clock.advance(0.25);  // the store's time-out runs on the clock
        return outcomes.all.size() >= 2;
    }));
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "failed"}));
    EXPECT_EQ(outcomes.lastError->localizedDescription(), "There was a problem sharing with Evernote");
}

}  // namespace
}  // namespace sns::services::evernote
