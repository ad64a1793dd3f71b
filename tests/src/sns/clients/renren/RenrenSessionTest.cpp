// The session facade against the fixture backend's stand-in, through the real dialog and web
// view: the login (form-submitted callback, key exchange, user id), validity by the clock, the
// callbacks the dialog refuses, an exchange that fails, signed REST calls and their errors,
// the typed calls, widget dialogs, and logout for every facade.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/WebResourceLoader.h"
#include "src/sns/clients/renren/RenrenApiParams.h"
#include "src/sns/clients/renren/RenrenError.h"
#include "src/sns/clients/renren/RenrenResponseItems.h"
#include "src/sns/clients/renren/RenrenUtility.h"
#include "src/sns/sharing/plumbing/KeychainStore.h"
#include "tests/src/sns/clients/renren/RenrenFixture.h"
#include "tests/support/VirtualClock.h"

namespace sns::clients::renren::test {

// Defined once here. SetUpTestSuite creates it and TearDownTestSuite resets it, so every test in a
// suite shares one backend and its port.
std::unique_ptr<tools::fixture::FixtureBackend> RenrenFixture::backend;

namespace {

using platform::Value;

// Records the facade's callbacks in order.
class RecordingDelegate : public platform::Object, public RenrenDelegate {
public:
    // Each callback appends its name, so tests compare the exact sequence. Only the last response
    // and the last error are kept.
    void renrenDidLogin(Renren&) override { events.push_back("login"); }
    void renrenDidLogout(Renren&) override { events.push_back("logout"); }
    void renrenDialogDidCancel(Renren&) override { events.push_back("cancel"); }
    void renrenLoginFailWithError(Renren&, const platform::ErrorRef& e) override {
        events.push_back("login failed");
        error = e;
    }
    void renrenRequestDidReturnResponse(Renren&, const RenrenResponseRef& r) override {
        events.push_back("response");
        response = r;
    }
    void renrenRequestFailWithError(Renren&, const platform::ErrorRef& e) override {
        events.push_back("request failed");
        error = e;
    }
    std::vector<std::string> events;
    RenrenResponseRef response;
    platform::ErrorRef error;
};

class RenrenSessionTest : public RenrenFixture {
protected:
    // A login through the dialog, up to the stored user id.
    std::shared_ptr<Renren> loggedIn() {
        // Each call makes its own delegate. Callers that need events from later calls pass their
        // own.
        auto renren = Renren::newRenRen();
        auto delegate = std::make_shared<RecordingDelegate>();
        renren->authorizationWithPermisson({"status_update", "photo_upload"}, delegate);
        EXPECT_TRUE(submitLogin(*renren));
        // Waits for the first callback, then requires it to be the login alone.
        EXPECT_TRUE(tvapp::test::pumpUntil([&] { return !delegate->events.empty(); }));
        EXPECT_EQ(delegate->events, std::vector<std::string>{"login"});
        // The user id is stored after the login callback, so callers that read it need this second
        // wait.
        EXPECT_TRUE(tvapp::test::pumpUntil([] { return storedUserId().present(); }));
        return renren;
    }
    static Value storedUserId() {
        return platform::UserDefaults::standardUserDefaults()->objectForKey("renren_session_UserId");
    }
};

TEST_F(RenrenSessionTest, ALoginThroughTheDialogStoresTheSessionAndTheUserId) {
    int userIdNotes = 0;
    // Counts every user-id notice, so the test can insist on exactly one.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kNotificationDidGetLoggedInUserId, nullptr, [&](const platform::Notification&) { ++userIdNotes; });
    auto renren = Renren::newRenRen();
    // A fresh facade has no session before any login.
    EXPECT_FALSE(renren->isSessionValid());
    auto delegate = std::make_shared<RecordingDelegate>();
    renren->authorizationWithPermisson({"status_update", "photo_upload"}, delegate);
    auto page = loadedLoginPage(*renren);
    ASSERT_TRUE(page);
    const std::string loaded = renren->rrDialog()->webView()->request().url;
    // The permissions travel joined by a comma, encoded as %2C. The ua value is the configured
    // key, and the token flow is asked for.
    EXPECT_NE(loaded.find("scope=status_update%2Cphoto_upload"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("ua=6e2f0c9a7b4d83e15c6a9f2d0b7e4c38"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("response_type=token"), std::string::npos) << loaded;
    // The login dialog's controller is presented on the fixture's home controller.
    EXPECT_EQ(home->presentedViewController(),
              std::static_pointer_cast<platform::ui::UIViewController>(renren->rrDialog()->controller()));

    page->submitForm(formAction(page->pageHTML()));
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !delegate->events.empty(); }));
    EXPECT_EQ(delegate->events, std::vector<std::string>{"login"});
    // Waits for exactly one user-id notice, then checks that the stored id is the backend's user.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return userIdNotes == 1; }));
    EXPECT_EQ(storedUserId(), Value(tools::fixture::kRenrenUserId));
    // After the login the dialog is no longer presented.
    EXPECT_FALSE(home->presentedViewController());

    // A second login while valid does nothing.
    renren->authorizationWithPermisson({"status_update"}, delegate);
    EXPECT_FALSE(home->presentedViewController());

    // A fresh facade reads the same session, valid until its expiry.
    auto fresh = Renren::newRenRen();
    EXPECT_TRUE(fresh->isSessionValid());
    clock.advance(tools::fixture::kRenrenTokenLifetime - 1);
    EXPECT_TRUE(fresh->isSessionValid());
    clock.advance(1);
    EXPECT_FALSE(fresh->isSessionValid());
}

TEST_F(RenrenSessionTest, TheDialogTakesOnlyTheWidgetCallbackAndItsRules) {
    // The configured widget address; the callback page lies under it.
    const std::string widget = "http://127.0.0.1:" + std::to_string(backend->port()) + "/renren/widget";
    using Type = platform::ui::UIWebViewNavigationType;
    // Per case: the requested address, how the navigation began, whether the load may go ahead,
    // the callbacks it should cause, and whether it was handed to the application.
    const struct {
        const char* name;
        std::string url;
        Type type;
        bool allowed;
        std::vector<std::string> events;
        // Only the form-submitted callback.html is acted on. An error refuses the load and cancels
        // even with a token present. A missing token cancels but lets the load go ahead. Another
        // path, another host or a non-form navigation changes nothing. A clicked link is refused
        // and opened outside.
        bool openedOutside;
    } cases[] = {
        {"another path",
         widget + "/other.html#access_token=t&expires_in=60",
         platform::ui::UIWebViewNavigationTypeFormSubmitted,
         true,
         {},
         false},
        {"another host",
         "http://localhost:1/renren/widget/callback.html#access_token=t",
         platform::ui::UIWebViewNavigationTypeFormSubmitted,
         true,
         {},
         false},
        {"error with a token",
         widget + "/callback.html#access_token=t&error=login_denied",
         platform::ui::UIWebViewNavigationTypeFormSubmitted,
         false,
         {"cancel"},
         false},
        {"no token",
         widget + "/callback.html#flag=success",
         platform::ui::UIWebViewNavigationTypeFormSubmitted,
         true,
         {"cancel"},
         false},
        {"not by a form",
         widget + "/callback.html#access_token=t",
         platform::ui::UIWebViewNavigationTypeOther,
         true,
         {},
         false},
        {"a link", "http://www.renren.com/register", platform::ui::UIWebViewNavigationTypeLinkClicked, false, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the application, so openedURLs counts only this case's outside opens.
        platform::ui::UIApplication::sharedApplication()->resetForTesting();
        auto renren = Renren::newRenRen();
        auto delegate = std::make_shared<RecordingDelegate>();
        renren->authorizationWithPermisson({}, delegate);
        ASSERT_TRUE(loadedLoginPage(*renren));
        auto dialog = renren->rrDialog();
        EXPECT_EQ(
            dialog->webViewShouldStartLoadWithRequest(*dialog->webView(), platform::ui::WebRequest{c.url}, c.type),
            c.allowed);
        // Lets callbacks queued by the decision reach the delegate before the events are compared.
        tvapp::test::pumpPending();
        EXPECT_EQ(delegate->events, c.events);
        EXPECT_EQ(platform::ui::UIApplication::sharedApplication()->openedURLs().size(), c.openedOutside ? 1u : 0u);
        // No case yields a session, not even the ones that carry a token.
        EXPECT_FALSE(renren->isSessionValid());
        if (home->presentedViewController()) home->dismissViewControllerAnimated(false);
    }
}

// loadURL takes any address and its own parameters, as the dialog's own load does with its own.
TEST_F(RenrenSessionTest, TheDialogLoadsAnotherAddressWithItsParameters) {
    auto renren = Renren::newRenRen();
    auto delegate = std::make_shared<RecordingDelegate>();
    renren->authorizationWithPermisson({}, delegate);
    ASSERT_TRUE(loadedLoginPage(*renren));
    auto dialog = renren->rrDialog();
    const std::string page = "http://127.0.0.1:" + std::to_string(backend->port()) + "/renren/widget/other.html";
    // The message holds a space and an ampersand to test the encoding.
    const auto params = platform::Dictionary::of({{"display", "touch"}, {"msg", "a b&c"}});
    dialog->loadURL(page, params);
    EXPECT_EQ(dialog->loadingURL(), RenrenUtility::generateURL(page, params));
    // rfind with position 0 checks a prefix: the page address followed directly by the query.
    EXPECT_EQ(dialog->loadingURL().rfind(page + "?", 0), 0U) << dialog->loadingURL();
    // The space becomes %20 and the & becomes %26, so the value cannot split into two parameters.
    EXPECT_NE(dialog->loadingURL().find("msg=a%20b%26c"), std::string::npos) << dialog->loadingURL();
    // The web view was asked for the same address that loadingURL reports.
    EXPECT_EQ(dialog->webView()->request().url, dialog->loadingURL());
    if (home->presentedViewController()) home->dismissViewControllerAnimated(false);
}

TEST_F(RenrenSessionTest, AnExchangeThatAnswersNoObjectLogsNobodyIn) {
    // The bodies are a JSON array, text that is not JSON, and an object whose renren_token holds
    // only a session key.
    for (const char* body : {"[\"renren_token\"]", "not json", R"({"renren_token":{"session_key":"k"}})"}) {
        SCOPED_TRACE(body);
        // The backend answers the session-key exchange with this body in place of its usual reply.
        backend->plans().control(
            "", platform::Dictionary::of({{"path", "/renren/graph/renren_api/session_key"}, {"body", body}}));
        auto renren = Renren::newRenRen();
        auto delegate = std::make_shared<RecordingDelegate>();
        renren->authorizationWithPermisson({}, delegate);
        ASSERT_TRUE(submitLogin(*renren));
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !delegate->events.empty(); }));
        EXPECT_EQ(delegate->events, std::vector<std::string>{"login failed"});
        EXPECT_FALSE(renren->isSessionValid());
        // A failed exchange leaves neither a token in the keychain nor an expiry date in the
        // defaults.
        EXPECT_FALSE(sharing::KeychainStore::passwordForService("renren", "access_Token"));
        EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->objectForKey("renren_expiration_Date").isAbsent());
    }
}

TEST_F(RenrenSessionTest, SignedCallsPassTheServiceCheckAndErrorsReachTheDelegate) {
    auto renren = loggedIn();
    auto delegate = std::make_shared<RecordingDelegate>();
    // The status carries a space, &, = and non-ASCII text. The backend's record below shows they
    // arrive unchanged after signing.
    ASSERT_TRUE(renren->requestWithParams(platform::Dictionary::of({{"method", "status.set"}, {"status", "a b&c=中"}}),
                                          delegate));
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !delegate->events.empty(); }));
    ASSERT_EQ(delegate->events, std::vector<std::string>{"response"})
        << (delegate->error ? delegate->error->description() : "");
    EXPECT_EQ(delegate->response->rootObject["result"], Value(1));
    // The backend logs each accepted call as method, colon and text.
    EXPECT_EQ(backend->renren().posted().back(), "status.set: a b&c=中");

    // A reply with "error_code" fails with its code in the transport's domain.
    backend->plans().control("", platform::Dictionary::of({{"path", "/renren/api/restserver.do"},
                                                           {"body", R"({"error_code":10702,"error_msg":"x"})"}}));
    delegate->events.clear();
    ASSERT_TRUE(
        renren->requestWithParams(platform::Dictionary::of({{"method", "status.set"}, {"status", "b"}}), delegate));
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !delegate->events.empty(); }));
    EXPECT_EQ(delegate->events, std::vector<std::string>{"request failed"});
    // The reply's error_code becomes the error's code, in the request error domain.
    EXPECT_EQ(delegate->error->code(), 10702);
    EXPECT_EQ(delegate->error->domain(), kRenrenRequestErrorDomain);

    // Without a receiver the error shows as an alert.
    backend->plans().control("", platform::Dictionary::of({{"path", "/renren/api/restserver.do"},
                                                           {"body", R"({"error_code":10702,"error_msg":"x"})"}}));
    ASSERT_TRUE(
        renren->requestWithParams(platform::Dictionary::of({{"method", "status.set"}, {"status", "c"}}), nullptr));
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !alerts().empty(); }));
    // The transport's errors describe themselves in the platform's words.
    EXPECT_EQ(alerts(), std::vector<std::string>{
                            "Error code:10702: The operation couldn’t be completed. (renrenErrDomain error 10702.)"});

    // No method, no call.
    EXPECT_FALSE(renren->requestWithParams(platform::Dictionary::of({{"status", "d"}}), delegate));
    EXPECT_TRUE(logs->contains("API Method must be specified"));
}

TEST_F(RenrenSessionTest, LogoutEndsTheSessionForEveryFacadeAndClearsBothStores) {
    auto renren = loggedIn();
    // A second facade reads the same stored session, so the logout below must end it too.
    auto other = Renren::newRenRen();
    ASSERT_TRUE(other->isSessionValid());
    auto delegate = std::make_shared<RecordingDelegate>();
    // The logout callback arrives before anything is pumped.
    renren->logout(delegate);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"logout"});
    EXPECT_FALSE(other->isSessionValid());
    EXPECT_FALSE(renren->isSessionValid());
    // The token, session key and secret key are all gone from the keychain, and the user id is
    // gone from the defaults.
    for (const char* name : {"access_Token", "session_Key", "secret_Key"})
        EXPECT_FALSE(sharing::KeychainStore::passwordForService("renren", name)) << name;
    EXPECT_TRUE(storedUserId().isAbsent());
    // Calls are refused now.
    EXPECT_FALSE(other->requestWithParams(platform::Dictionary::of({{"method", "status.set"}}), delegate));
    EXPECT_TRUE(logs->contains("Session is not valid! Request abort!!"));
}

TEST_F(RenrenSessionTest, TypedCallsGoSignedOnlyWithTheirMethodAndMapTheirAnswers) {
    auto renren = loggedIn();
    auto albums = std::make_shared<RenrenAlbumsInfoRequestParam>();
    albums->count = "20";
    auto album = std::make_shared<RenrenCreateAlbumRequestParam>();
    album->name = "旅行";
    auto friendsInfo = std::make_shared<RenrenGetFriendsInfoRequestParam>();
    friendsInfo->fields = "name,tinyurl";
    using Check = std::function<void(const Value&)>;
    // Each case sends one typed call with a fresh delegate and checks the decoded root object.
    const struct {
        const char* name;
        std::function<void(const std::shared_ptr<platform::Object>&)> send;
        Check root;
    } cases[] = {
        {"albums", [&](const auto& d) { renren->getAlbums(albums, d); },
         [](const Value& root) {
             ASSERT_TRUE(root.isArray());
             // Decodes the first element of the array as an album item.
             auto item = root[0].as<RenrenAlbumResponseItem>();
             ASSERT_TRUE(item);
             EXPECT_EQ(item->name(), "手机相册");
             EXPECT_EQ(item->size(), 3u);
             EXPECT_EQ(item->userId(), tools::fixture::kRenrenUserId);
         }},
        {"create album", [&](const auto& d) { renren->createAlbum(album, d); },
         [](const Value& root) {
             auto item = root.as<RenrenCreateAlbumResponseItem>();
             ASSERT_TRUE(item);
             EXPECT_EQ(item->albumId(), "2");
         }},
        {"friend ids", [&](const auto& d) { renren->getFriends(std::make_shared<RenrenGetFriendsRequestParam>(), d); },
         [](const Value& root) {
             ASSERT_TRUE(root.isArray());
             // The second friend id comes back as a 64-bit integer.
             EXPECT_EQ(root[1], Value(700000003LL));
         }},
        {"friends", [&](const auto& d) { renren->getFriendsInfo(friendsInfo, d); },
         [](const Value& root) {
             ASSERT_TRUE(root.isArray());
             auto item = root[0].as<RenrenFriendResponseItem>();
             ASSERT_TRUE(item);
             EXPECT_EQ(item->userId(), "700000002");
             EXPECT_EQ(item->name(), "人人好友");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<RecordingDelegate>();
        c.send(delegate);
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !delegate->events.empty(); }));
        ASSERT_EQ(delegate->events, std::vector<std::string>{"response"})
            << (delegate->error ? delegate->error->description() : "");
        ASSERT_FALSE(delegate->response->error);
        c.root(delegate->response->rootObject);
    }
    // The two friend reads leave no later entry, so the last one posted is still the album's name.
    EXPECT_EQ(backend->renren().posted().back(), "photos.createAlbum: 旅行");

    // A parameter object whose method was changed is refused before anything is sent.
    const auto before = renren->request();
    auto wrong = std::make_shared<RenrenAlbumsInfoRequestParam>();
    // The albums parameter carries the wrong method, so the call is refused before sending.
    wrong->method = "photos.upload";
    renren->getAlbums(wrong, std::make_shared<RecordingDelegate>());
    EXPECT_TRUE(logs->contains("API Method Error!"));
    EXPECT_EQ(renren->request(), before);

    // The friends' details also need a session.
    renren->logout(nullptr);
    renren->getFriendsInfo(friendsInfo, std::make_shared<RecordingDelegate>());
    // The friends' details call checks the session itself and logs its own message.
    EXPECT_TRUE(logs->contains("Session not valid!! Request abort!"));
    EXPECT_EQ(renren->request(), before);
}

TEST_F(RenrenSessionTest, WidgetDialogsAnswerWithTheCallbacksPairs) {
    // Per case: logged in or not, submitted or cancelled, the expected callbacks, and the uid the
    // reply should carry.
    const struct {
        const char* name;
        bool loggedIn;
        bool submit;  // else the dialog's cancel button
        std::vector<std::string> events;
        std::optional<std::string> uid;
    } cases[] = {
        {"with a session the token goes along", true, true, {"response"}, tools::fixture::kRenrenUserId},
        {"without a session", false, true, {"response"}, std::nullopt},
        {"cancelled", true, false, {"cancel"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto renren = c.loggedIn ? loggedIn() : Renren::newRenRen();
        // Logging out clears anything a previous case left stored, so this facade starts without a
        // session.
        if (!c.loggedIn) renren->logout(nullptr);
        auto delegate = std::make_shared<RecordingDelegate>();
        renren->dialog("feed", platform::Dictionary::of({{"name", "一条新鲜事"}}), delegate);
        // The same wait serves for any dialog page, not just the login one.
        auto page = loadedLoginPage(*renren);
        ASSERT_TRUE(page);
        const std::string loaded = page->request().url;
        EXPECT_NE(loaded.find("/renren/widget/dialog/feed?"), std::string::npos) << loaded;
        EXPECT_NE(loaded.find("app_id=580394"), std::string::npos) << loaded;
        EXPECT_NE(loaded.find("display=touch"), std::string::npos) << loaded;
        // The callback address travels percent-encoded as the redirect parameter.
        EXPECT_NE(loaded.find("%2Frenren%2Fwidget%2Fcallback.html"), std::string::npos) << loaded;
        // A widget dialog is not an auth dialog.
        EXPECT_FALSE(renren->rrDialog()->isAuthDialog());
        if (c.submit) page->submitForm(formAction(page->pageHTML()));
        else renren->rrDialog()->cancel();
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !delegate->events.empty(); }));
        EXPECT_EQ(delegate->events, c.events);
        if (c.submit) {
            // The reply's root is the dictionary of pairs from the callback page. uid is present
            // only when a session was sent along.
            const Value root = delegate->response->rootObject;
            ASSERT_TRUE(root.isDictionary());
            EXPECT_EQ(root["flag"], Value("success"));
            EXPECT_EQ(root["dialog"], Value("feed"));
            EXPECT_EQ(root["uid"], c.uid ? Value(*c.uid) : Value());
        }
        EXPECT_FALSE(home->presentedViewController());
        // Logs out so the next case starts without this case's session.
        renren->logout(nullptr);
    }
}

TEST_F(RenrenSessionTest, AWidgetDialogKeepsTheTokenFromPlainHttpBeyondThisMachineAndReportsLoadFailures) {
    auto renren = loggedIn();
    // The widget address now uses plain http on a host that is not this machine.
    configurator->values["renrenWidgetURL"] = Value("http://widget.renren.example");
    // Nothing may leave this machine: without loaders the page fails at once.
    platform::ui::WebResourceLoading::removeAllLoadersForTesting();
    auto delegate = std::make_shared<RecordingDelegate>();
    renren->dialog("feed", platform::Dictionary::make(), delegate);
    ASSERT_TRUE(renren->rrDialog());
    // Over plain http to another host, the dialog's parameters leave out the access token.
    EXPECT_FALSE(renren->rrDialog()->params()->has("access_token"));
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !delegate->events.empty(); }));
    // The failed load reaches the delegate as a request failure.
    EXPECT_EQ(delegate->events, std::vector<std::string>{"request failed"});
}

TEST_F(RenrenSessionTest, TheAppAuthLoginOpensTheDialogWithTheLastPermissionsEvenWhenLoggedIn) {
    auto renren = loggedIn();
    ASSERT_TRUE(renren->isSessionValid());
    // Even with a valid session, the app-auth login opens an auth dialog.
    renren->authorizeWithRRAppAuth(true, true);
    auto page = loadedLoginPage(*renren);
    ASSERT_TRUE(page);
    EXPECT_TRUE(renren->rrDialog()->isAuthDialog());
    // The scope repeats the last permissions used by loggedIn(): status_update and photo_upload.
    EXPECT_NE(page->request().url.find("scope=status_update%2Cphoto_upload"), std::string::npos) << page->request().url;
    EXPECT_TRUE(home->presentedViewController());
}

}  // namespace
}  // namespace sns::clients::renren::test
