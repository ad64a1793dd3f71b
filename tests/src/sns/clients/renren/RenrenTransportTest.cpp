// The Renren client's transport pieces: the request signature and its key order, value and
// address escaping, the "name=value" reading of redirects, expiry dates, the wire dictionaries
// of the parameter objects, the typed answers, and a request over loopback reading each kind
// of reply (an upload checked by the strict multipart reader).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/ui/UIImage.h"
#include "src/sns/clients/renren/RenrenApiParams.h"
#include "src/sns/clients/renren/RenrenError.h"
#include "src/sns/clients/renren/RenrenRequest.h"
#include "src/sns/clients/renren/RenrenResponseItems.h"
#include "src/sns/clients/renren/RenrenUtility.h"
#include "tests/src/sns/sharing/SharingFixture.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/VirtualClock.h"
#include "tools/httpserver/HttpTestServer.h"
#include "tools/httpserver/MultipartParser.h"

namespace sns::clients::renren {
namespace {

using platform::Dictionary;
using platform::Value;

// Tests the Renren client's transport path from parameter objects to the wire and back. The param
// classes build ordered dictionaries, RenrenUtility signs and escapes them, and RenrenRequest
// posts them to a loopback HttpTestServer. The parsed reply then goes to whichever delegate roles
// its receiver implements. A request starts only on connect() and reports through the run loop, so
// each request test pumps until the receiver is done or the request stops loading before it
// asserts. Each test builds its own server and receivers, so no request state is shared between
// tests.
TEST(RenrenUtilityTest, TheSignatureSortsKeysWithoutCaseAndSignsEveryValueByItsText) {
    // The signature expected for these three pairs under the secret "s3cr3t". Every later call
    // that should sign alike must return exactly this string, so it fixes both the sorted key
    // order (call_id, method, Status when case is ignored) and the text of each value.
    const std::string vector = "565ebe1adf829c294826c8f19a4e0346";
    // Keys are given here as method, Status, call_id and in the next call as Status, call_id,
    // method. Equal results show that the order comes from sorting, not from insertion.
    EXPECT_EQ(RenrenUtility::generateSig(Dictionary::of({{"method", "status.set"}, {"Status", "a"}, {"call_id", "1"}}),
                                         "s3cr3t"),
              vector);
    // A number signs as its decimal text, the same as the text would.
    EXPECT_EQ(RenrenUtility::generateSig(Dictionary::of({{"Status", "a"}, {"call_id", 1}, {"method", "status.set"}}),
                                         "s3cr3t"),
              vector);
    // A picture is never part of the signature.
    auto withPicture = Dictionary::of({{"method", "status.set"}, {"Status", "a"}, {"call_id", "1"}});
    // An image value and a raw data value are added under keys of their own. The result still
    // equalling vector shows that neither kind of value enters the signed text.
    withPicture->set("upload", Value(platform::ui::UIImage::imageNamed("Ball32.png")));
    withPicture->set("bytes", Value::data("raw"));
    EXPECT_EQ(RenrenUtility::generateSig(withPicture, "s3cr3t"), vector);
    // Only Status's value changes, from a to b, and the signature must change. This shows that
    // values are signed, not just keys.
    EXPECT_NE(RenrenUtility::generateSig(Dictionary::of({{"method", "status.set"}, {"Status", "b"}, {"call_id", "1"}}),
                                         "s3cr3t"),
              vector);
}

TEST(RenrenUtilityTest, EscapesAndParsing) {
    // A space becomes %20, not +, and & is escaped so that a value cannot split a form field.
    EXPECT_EQ(RenrenUtility::encodeString(" &"), "%20%26");
    // Every delimiter in the string is escaped with uppercase hex, including + , / : ; = ? @ and
    // #. Letters pass through unchanged.
    EXPECT_EQ(RenrenUtility::encodeString("a+b,c/d:e;f=g?h@i#j"), "a%2Bb%2Cc%2Fd%3Ae%3Bf%3Dg%3Fh%40i%23j");

    // The pair is split on = first and then percent-decoded, so x%3Dy becomes x=y. A part with no
    // = (flag) is dropped rather than kept with an empty value.
    EXPECT_EQ(Value(RenrenUtility::parseURLParams("access_token=x%3Dy&flag")),
              Value(Dictionary::of({{"access_token", "x=y"}})));
    // Of three pairs only b survives. a=1=2 has a second = and c=%zz has an invalid escape, and
    // both are dropped. b's UTF-8 percent escapes decode to a single character.
    EXPECT_EQ(Value(RenrenUtility::parseURLParams("a=1=2&b=%E4%B8%AD&c=%zz")), Value(Dictionary::of({{"b", "中"}})));

    // Each case reads one parameter out of the fragment after #. The value is percent-decoded
    // (t%2B1 gives t+1), and a name that is absent gives nullopt, not an empty string.
    const struct {
        std::string_view url, param;
        std::optional<std::string> value;
    } values[] = {
        {"http://h/cb#access_token=t%2B1&expires_in=60", "access_token", "t+1"},
        {"http://h/cb#access_token=t&expires_in=60", "expires_in", "60"},
        {"http://h/cb#flag=success", "access_token", std::nullopt},
    };
    for (const auto& c : values) {
        SCOPED_TRACE(std::string(c.url));
        EXPECT_EQ(RenrenUtility::getValueStringFromUrl(c.url, c.param), c.value);
    }

    const auto params = Dictionary::of({{"client_id", "k 1"}, {"scope", "a,b"}});
    // The dictionary's pairs are appended after ? in insertion order. "k 1" becomes k%201 and
    // "a,b" becomes a%2Cb.
    EXPECT_EQ(RenrenUtility::generateURL("http://h/p", params), "http://h/p?client_id=k%201&scope=a%2Cb");
    // An empty dictionary yields the base address alone, with no trailing ?.
    EXPECT_EQ(RenrenUtility::generateURL("http://h/p", Dictionary::make()), "http://h/p");
    // serializeURL sees the existing query and joins with & instead of adding a second ?. The
    // escaping is the same as generateURL's.
    EXPECT_EQ(RenrenUtility::serializeURL("http://h/p?x=1", params), "http://h/p?x=1&client_id=k%201&scope=a%2Cb");
}

TEST(RenrenUtilityTest, ExpiryDates) {
    // The virtual clock holds Clock::now fixed, so the now read here equals the time
    // getDateFromString reads, and now + N can be compared exactly.
    tvapp::test::VirtualClock clock;
    const double now = platform::Clock::now();
    // An absent value gives no date at all, unlike zero and non-numeric text, which give a date.
    EXPECT_EQ(RenrenUtility::getDateFromString(Value()), std::nullopt);
    // A lifetime of "0" is read as never expiring, giving the distant-future constant.
    EXPECT_EQ(RenrenUtility::getDateFromString(Value("0")), kRenrenDistantFuture);
    // Text that is not a number also falls back to the distant future rather than to no date.
    EXPECT_EQ(RenrenUtility::getDateFromString(Value("soon")), kRenrenDistantFuture);
    // With now frozen, a lifetime of 3600 gives exactly now + 3600.
    EXPECT_EQ(RenrenUtility::getDateFromString(Value("3600")), now + 3600);
    // A numeric Value is read like its decimal text: 60 gives now + 60.
    EXPECT_EQ(RenrenUtility::getDateFromString(Value(60)), now + 60);
}

// Fills the three session fields that signed REST calls carry. It returns the same pointer so it
// can wrap a make_shared inline, and callers that need subclass fields cast the result back.
RenrenRequestParamRef renrenSessionFields(RenrenRequestParamRef param) {
    param->apiKey = "key";
    param->sessionKey = "sk";
    param->callID = "7";
    return param;
}

// The password grant reads its client secret from the configuration.
class RenrenParamsTest : public sharing::test::SharingFixture {};

TEST_F(RenrenParamsTest, WireDictionaries) {
    // The password grant's dictionary takes its client_secret from this configuration key. That is
    // why the last case shows client_secret=cs.
    configurator->values["renrenConsumerSecret"] = Value("cs");
    auto albumsPageZero = std::make_shared<RenrenAlbumsInfoRequestParam>();
    // Page "0" is left off the wire while count is kept, as the first case shows: count=20 and no
    // page.
    albumsPageZero->page = "0";
    albumsPageZero->count = "20";
    auto albumsOwnUser = std::make_shared<RenrenAlbumsInfoRequestParam>();
    // An empty userID is still sent, as uid with an empty value. Page and count, left unset here,
    // go out as the defaults 1 and 10.
    albumsOwnUser->userID = "";
    // With no caption set, the upload dictionary ends at aid right after the session fields.
    auto photoNoCaption = std::make_shared<RenrenPublishPhotoRequestParam>();
    photoNoCaption->albumID = "9";
    auto noApiKey = renrenSessionFields(std::make_shared<RenrenUserInfoRequestParam>());
    // Removing apiKey drops session_key, call_id and xn_ss as well. The fourth case's wire jumps
    // straight from method to fields.
    noApiKey->apiKey.reset();
    std::dynamic_pointer_cast<RenrenUserInfoRequestParam>(noApiKey)->fields = "name";
    auto signedBase = renrenSessionFields(RenrenRequestParam::create("status.set"));
    // A preset sig is appended last, after xn_ss.
    signedBase->sig = "abc";
    auto password = std::make_shared<RenrenPasswordFlowRequestParam>();
    password->userName = "u";
    password->passWord = "p";
    password->apiKey = "key";
    password->scope = "photo_upload";

    // Every REST dictionary begins with format and v ahead of method. The password grant's
    // dictionary has neither.
    const std::string base = "format=JSON v=2.0 ";
    const struct {
        const char* name;
        RenrenRequestParamRef param;
        std::string wire;  // "key=value" in order, joined by spaces
    } cases[] = {
        {"albums page 0, count 20", renrenSessionFields(albumsPageZero),
         base + "method=photos.getAlbums api_key=key session_key=sk call_id=7 xn_ss=1 count=20"},
        {"albums, own user", renrenSessionFields(albumsOwnUser),
         base + "method=photos.getAlbums api_key=key session_key=sk call_id=7 xn_ss=1 page=1 count=10 uid="},
        {"photo without caption", renrenSessionFields(photoNoCaption),
         base + "method=photos.upload api_key=key session_key=sk call_id=7 xn_ss=1 aid=9"},
        {"no api_key: the later session fields go", noApiKey, base + "method=users.getInfo fields=name"},
        {"signed", signedBase, base + "method=status.set api_key=key session_key=sk call_id=7 xn_ss=1 sig=abc"},
        {"password grant", password,
         "username=u password=p grant_type=password client_id=key client_secret=cs scope=photo_upload"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string wire;
        // Iteration follows the dictionary's insertion order, and that order is part of what each
        // case compares.
        const platform::DictRef params = c.param->requestParamToDictionary();
        // Pairs are joined with spaces using each Value's description, so an empty text value
        // shows as "uid=".
        for (const auto& [key, value] : *params) wire += (wire.empty() ? "" : " ") + key + "=" + value.description();
        EXPECT_EQ(wire, c.wire);
    }
}

TEST_F(RenrenParamsTest, AnswersMapIntoItemsOrErrors) {
    RenrenUserInfoRequestParam users;
    // One user whose uid exceeds 32 bits. Its two work entries use the keys description and
    // desription respectively.
    const Value answer = Value(platform::Array::of({Value(Dictionary::of(
        {{"uid", 12345678901LL},
         {"name", "王"},
         {"work_history", Value(platform::Array::of({Value(Dictionary::of({{"description", "x"}})),
                                                     Value(Dictionary::of({{"desription", "y"}}))}))}}))}));
    // An array answer maps to an array root whose elements are typed user items.
    const RenrenResponseRef mapped = users.requestResultToResponse(answer);
    ASSERT_TRUE(mapped->rootObject.isArray());
    const auto user = mapped->rootObject.array()->at(0).as<RenrenUserResponseItem>();
    ASSERT_TRUE(user);
    // 12345678901 must come back as its full decimal text, not cut to 32 bits.
    EXPECT_EQ(user->userId(), "12345678901");
    EXPECT_EQ(user->name(), "王");
    // The answer has no hometown key, so the accessor returns null rather than an empty item.
    EXPECT_EQ(user->hometownLocation(), nullptr);
    ASSERT_EQ(user->workHistory().size(), 2u);
    // descriptionText is read from the key spelled desription. The entry keyed description
    // therefore gives nullopt and the one keyed desription gives y.
    EXPECT_EQ(user->workHistory()[0]->descriptionText(), std::nullopt);
    EXPECT_EQ(user->workHistory()[1]->descriptionText(), "y");

    // A dictionary carrying error_code becomes an error with that code in kRenrenErrorDomain, and
    // leaves no root object.
    const RenrenResponseRef refused =
        users.requestResultToResponse(Value(Dictionary::of({{"error_code", 20102}, {"error_msg", "m"}})));
    ASSERT_TRUE(refused->error);
    EXPECT_EQ(refused->error->code(), 20102);
    EXPECT_EQ(refused->error->domain(), kRenrenErrorDomain);
    EXPECT_TRUE(refused->rootObject.isAbsent());

    // The other shape gives no root.
    EXPECT_TRUE(users.requestResultToResponse(Value(Dictionary::of({{"uid", 1}})))->rootObject.isAbsent());
    RenrenPublishPhotoRequestParam photo;
    // The photo param maps only a dictionary. The user array gives no root, while a dictionary
    // with pid becomes a publish-photo item.
    EXPECT_TRUE(photo.requestResultToResponse(answer)->rootObject.isAbsent());
    EXPECT_TRUE(photo.requestResultToResponse(Value(Dictionary::of({{"pid", 5}})))
                    ->rootObject.as<RenrenPublishPhotoResponseItem>());

    // The base class reads an OAuth error; its text code is 0.
    const RenrenResponseRef oauth = RenrenRequestParam::create()->requestResultToResponse(
        Value(Dictionary::of({{"error", "invalid_grant"}, {"error_description", "bad"}})));
    ASSERT_TRUE(oauth->error);
    EXPECT_EQ(oauth->error->code(), 0);
    // The OAuth error's description text comes from error_description, not from the error name.
    EXPECT_EQ(RenrenError::localizedDescription(oauth->error), "bad");
}

TEST(RenrenErrorTest, DescriptionsAndTheRestMethod) {
    // A REST error nested under error_response, whose request_args is a list of key/value pairs.
    // The method is taken from the pair whose key is method.
    const auto withArgs = RenrenError::errorWithRestInfo(Dictionary::of(
        {{"error_response",
          Value(Dictionary::of({{"error_code", 20102},
                                {"request_args", Value(platform::Array::of({Value(Dictionary::of(
                                                     {{"key", "method"}, {"value", "photos.upload"}}))}))}}))}}));
    EXPECT_EQ(withArgs->code(), 20102);
    EXPECT_EQ(RenrenError::methodForRestApi(withArgs), "photos.upload");
    // With no error_msg, the description falls back to the fixed text shown. errorWithCode below
    // keeps the message it is given.
    EXPECT_EQ(RenrenError::localizedDescription(withArgs), "未知错误");
    // An error built from a code and message has no request_args, so no method can be found.
    EXPECT_EQ(RenrenError::methodForRestApi(RenrenError::errorWithCode(1, "m")), std::nullopt);
    EXPECT_EQ(RenrenError::localizedDescription(RenrenError::errorWithCode(1, "m")), "m");
    // Wrapping an existing error keeps its domain and message instead of remapping them into the
    // Renren domain.
    const auto kept = RenrenError::errorWithNSError(platform::Error::make("renrenErrDomain", 7, "x"));
    EXPECT_EQ(kept->domain(), "renrenErrDomain");
    EXPECT_EQ(RenrenError::localizedDescription(kept), "x");
}

// Records what a request tells its receiver.
class RecordingReceiver : public platform::Object, public RenrenRequestDelegate, public RenrenRequestROErrorDelegate {
public:
    void requestDidLoad(RenrenRequest&, const Value& result) override { loaded = result; }
    void requestDidFailWithROError(RenrenRequest&, const platform::ErrorRef& e) override { error = e; }
    // True on the first outcome of either kind, a present Value or a non-null error; the request
    // tests pump on this.
    bool done() const { return loaded.present() || error; }
    // Stays absent until requestDidLoad, so a failure case can check that no result arrived.
    Value loaded;
    platform::ErrorRef error;
};

TEST(RenrenRequestTest, EachReplyKindReachesTheReceiver) {
    tvapp::test::HttpTestServer server;
    // A literal true becomes {result: "true"}, and false becomes a request-domain error with code
    // 10000. An error_code body keeps its code, and an OAuth error gives code 0 in the Renren
    // domain. A body that is not JSON reaches the receiver as its raw bytes.
    const struct {
        const char* name;
        std::string body;
        Value loaded;    // absent: a failure
        long errorCode;  // for a failure
        const char* domain;
    } cases[] = {
        {"true", "true", Value(Dictionary::of({{"result", "true"}})), 0, ""},
        {"false", "false", Value(), 10000, kRenrenRequestErrorDomain},
        {"error_code", R"({"error_code":10702,"error_msg":"bad"})", Value(), 10702, kRenrenRequestErrorDomain},
        {"oauth error", R"({"error":"expired_token"})", Value(), 0, kRenrenErrorDomain},
        {"not JSON", "<html>busy</html>", Value::data("<html>busy</html>"), 0, ""},
        {"result", R"({"result":1})", Value(Dictionary::of({{"result", 1}})), 0, ""},
    };
    // One server serves every case; route replaces the handler each time, so the last request
    // recorded belongs to the last case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/restserver.do", tvapp::test::TestResponse::text(c.body, 200, "text/html"));
        auto receiver = std::make_shared<RecordingReceiver>();
        auto request =
            RenrenRequest::getRequestWithParams(Dictionary::of({{"method", "status.set"}, {"status", "a b&c"}}), "POST",
                                                receiver, server.url("/restserver.do"));
        request->connect();
        // The outcome arrives through the run loop, so the test pumps until one comes. ASSERT ends
        // the case if pumpUntil gives up.
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return receiver->done(); }));
        if (c.loaded.present()) {
            EXPECT_EQ(receiver->loaded, c.loaded);
            EXPECT_FALSE(receiver->error);
        } else {
            ASSERT_TRUE(receiver->error);
            EXPECT_EQ(receiver->error->code(), c.errorCode);
            EXPECT_EQ(receiver->error->domain(), c.domain);
        }
    }
    // Only the last request is inspected. Every case sends the same params, so it stands for all
    // of them.
    const auto sent = server.requests().back();
    // The form body escapes the space and & the same way encodeString does, and keeps method
    // before status.
    EXPECT_EQ(sent.body, "method=status.set&status=a%20b%26c");
    EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded");
    // The User-Agent is a fixed string, not built from the running device.
    EXPECT_EQ(sent.header("User-Agent"), "Renren client v2.0 (iPhone; iPhone OS 6.1)");
}

// Hears every operation of the role set it is built with, in order.
class RoleReceiver : public platform::Object, public RenrenRequestProgressDelegate {
public:
    // Each progress callback appends a tag to heard, so the exact order of calls can be compared
    // as a list.
    void requestLoading(RenrenRequest&) override { heard.push_back("loading"); }
    void requestDidReceiveResponse(RenrenRequest&, int status, const platform::DictRef& headers) override {
        heard.push_back("response " + std::to_string(status));
        // Keeps Content-Type so the test can check that the reply headers reached the receiver.
        contentType = headers->get("Content-Type").str();
    }
    void requestDidLoadRawResponse(RenrenRequest&, const std::string& bytes) override {
        heard.push_back("raw " + bytes);
    }
    std::vector<std::string> heard;
    std::string contentType;
};

// Adds the outcome role on top of progress. A failure is recorded with its domain and code, which
// shows whether the request remapped it.
class OutcomeReceiver : public RoleReceiver, public RenrenRequestDelegate {
public:
    void requestDidLoad(RenrenRequest&, const Value& result) override {
        heard.push_back("load " + result.description());
    }
    void requestDidFailWithError(RenrenRequest&, const platform::ErrorRef& e) override {
        heard.push_back("error " + e->domain() + " " + std::to_string(e->code()));
    }
};

// Adds the client-error role. With it, the expired-token reply arrives here as "Renren
// Open-platform" code 0, and not through requestDidFailWithError.
class ClientErrorReceiver : public OutcomeReceiver, public RenrenRequestROErrorDelegate {
public:
    void requestDidFailWithROError(RenrenRequest&, const platform::ErrorRef& e) override {
        heard.push_back("RO error " + e->domain() + " " + std::to_string(e->code()));
    }
};

// Turns the three debug-delegate calls into text lines: the outgoing params with the method, the
// parsed reply, and a failure that has no reply.
class Tracer : public platform::Object, public RenrenRequestDebugDelegate {
public:
    void requestToServer(const std::string& params, const std::string& method) override {
        lines.push_back("to " + method + " " + params);
    }
    void responseFormServer(const std::string& result, const std::string& method) override {
        lines.push_back("from " + method + " " + result);
    }
    // The message argument is ignored, so the line stays the same whatever text the failure
    // carries.
    void otherErrors(const std::string&, const std::string& method) override { lines.push_back("other " + method); }
    std::vector<std::string> lines;
};

// Each operation goes only to a receiver that takes it on: without the outcome role the reply
// is not even read; without the client's error role a failure arrives as it came.
TEST(RenrenRequestTest, AReceiverHearsOnlyTheOperationsItTakesOn) {
    tvapp::test::HttpTestServer server;
    const std::string oauthError = R"({"error":"expired_token"})";
    // The body is an OAuth error, so any receiver that reads the reply sees a failure.
    server.route("/restserver.do", tvapp::test::TestResponse::text(oauthError, 200, "application/json"));
    // Every receiver hears these three, in this order, whatever roles it adds. raw carries the
    // body's exact bytes.
    const std::vector<std::string> progress = {"loading", "response 200", "raw " + oauthError};
    const struct {
        const char* name;
        std::shared_ptr<RoleReceiver> receiver;
        const char* outcome;  // null: none
    } cases[] = {
        {"progress only", std::make_shared<RoleReceiver>(), nullptr},
        {"outcome, the error as it came", std::make_shared<OutcomeReceiver>(), "error renrenErrDomain 10000"},
        {"the client's errors", std::make_shared<ClientErrorReceiver>(), "RO error Renren Open-platform 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tracer for each case, so the line count belongs to one request only.
        auto tracer = std::make_shared<Tracer>();
        auto request = RenrenRequest::getRequestWithParams(Dictionary::of({{"method", "users.getInfo"}}), "POST",
                                                           c.receiver, server.url("/restserver.do"));
        request->setDebugDelegate(tracer);
        request->connect();
        // The wait is on loading() rather than on an outcome, since the progress-only receiver
        // never gets an outcome.
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !request->loading(); }));
        std::vector<std::string> expected = progress;
        if (c.outcome) expected.emplace_back(c.outcome);
        EXPECT_EQ(c.receiver->heard, expected);
        EXPECT_EQ(c.receiver->contentType, "application/json");
        ASSERT_FALSE(tracer->lines.empty());
        // rfind from position 0 checks that the first line starts with the "to" prefix and the
        // method.
        EXPECT_EQ(tracer->lines[0].rfind("to users.getInfo ", 0), 0U) << tracer->lines[0];
        EXPECT_NE(tracer->lines[0].find("users.getInfo"), std::string::npos);
        // The reply is traced only when it was read.
        EXPECT_EQ(tracer->lines.size(), c.outcome ? 2U : 1U);
    }
}

TEST(RenrenRequestTest, TheTracingReceiverHearsTheCallTheReplyAndAConnectionFailure) {
    tvapp::test::HttpTestServer server;
    server.route("/restserver.do", tvapp::test::TestResponse::text(R"({"result":1})", 200, "application/json"));
    auto receiver = std::make_shared<ClientErrorReceiver>();
    auto tracer = std::make_shared<Tracer>();
    auto request = RenrenRequest::getRequestWithParams(Dictionary::of({{"method", "status.set"}, {"status", "hi"}}),
                                                       "POST", receiver, server.url("/restserver.do"));
    request->setDebugDelegate(tracer);
    request->connect();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !request->loading(); }));
    // A success traces exactly two lines: the call and the parsed reply.
    ASSERT_EQ(tracer->lines.size(), 2U);
    // The traced params include the status value that was sent.
    EXPECT_NE(tracer->lines[0].find("hi"), std::string::npos) << tracer->lines[0];
    // The reply is traced as the parsed Value's description, not as the raw body.
    EXPECT_EQ(tracer->lines[1], "from status.set " + Value(Dictionary::of({{"result", 1}})).description());

    // Nothing listens where the closed server was.
    const std::string gone = server.url("/restserver.do");
    // The server is stopped and its old address reused, so the connection fails with no reply at
    // all.
    server.stop();
    auto failed = std::make_shared<ClientErrorReceiver>();
    auto failing =
        RenrenRequest::getRequestWithParams(Dictionary::of({{"method", "status.set"}}), "POST", failed, gone);
    // The same tracer is reused, so the failure line is appended after the two success lines.
    failing->setDebugDelegate(tracer);
    failing->connect();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !failing->loading(); }));
    EXPECT_EQ(tracer->lines.back(), "other status.set");
    // Only one progress entry comes before the error, since no response and no raw bytes arrived.
    ASSERT_EQ(failed->heard.size(), 2U);
    EXPECT_EQ(failed->heard.back().rfind("RO error ", 0), 0U) << failed->heard.back();
}

TEST(RenrenUtilityTest, TheWatermarkWritesTheWebDomainAlongThePicturesFoot) {
    // A null image gives a null result rather than a blank picture.
    EXPECT_FALSE(RenrenUtility::getImageWithWatermark(nullptr));
    const auto plain = platform::ui::UIImage::imageNamed("photo-frame.png");
    ASSERT_TRUE(plain);
    const auto marked = RenrenUtility::getImageWithWatermark(plain);
    ASSERT_TRUE(marked);
    // The marked picture keeps the source size, so the mark is drawn inside the picture, not in an
    // added margin.
    EXPECT_EQ(marked->size().width, plain->size().width);
    EXPECT_EQ(marked->size().height, plain->size().height);
    // The text lands in the label's band at the right, and nowhere above it.
    const auto ink = [&](const platform::ui::UIImageRef& image, double x0, double y0, double x1, double y1) {
        // Counts pixels in [x0,x1) by [y0,y1) that differ from the unmarked picture. The doubles
        // are truncated to integer pixel coordinates.
        int differing = 0;
        for (double y = y0; y < y1; ++y)
            for (double x = x0; x < x1; ++x)
                if (image->CGImage()->pixelAt(static_cast<int>(x), static_cast<int>(y)) !=
                    plain->CGImage()->pixelAt(static_cast<int>(x), static_cast<int>(y)))
                    ++differing;
        return differing;
    };
    const double h = plain->size().height, w = plain->size().width;
    // On the right half, the band between 40 and 10 pixels above the foot must contain changed
    // pixels.
    EXPECT_GT(ink(marked, w / 2, h - 40, w - 10, h - 10), 0);
    // Every row above the bottom 40 is untouched.
    EXPECT_EQ(ink(marked, 0, 0, w, h - 40), 0);
    // The left quarter is untouched over the full height, so the text is not drawn from the left
    // edge.
    EXPECT_EQ(ink(marked, 0, 0, w / 4, h), 0);
}

TEST(RenrenRequestTest, APictureGoesAsAStandardMultipartBody) {
    tvapp::test::HttpTestServer server;
    server.route("/restserver.do", tvapp::test::TestResponse::text(R"({"pid":1})", 200, "application/json"));
    // Session fields are filled on the base pointer, which is then cast back to reach the photo's
    // own fields.
    auto param = renrenSessionFields(std::make_shared<RenrenPublishPhotoRequestParam>());
    auto photo = std::dynamic_pointer_cast<RenrenPublishPhotoRequestParam>(param);
    // The caption holds non-ASCII text and a space. In a multipart part it is expected verbatim,
    // not percent-escaped (see the check on part 7).
    photo->caption = "图 1";
    photo->imageFile = platform::ui::UIImage::imageNamed("Ball32.png");
    ASSERT_TRUE(photo->imageFile);
    auto receiver = std::make_shared<RecordingReceiver>();
    // This overload takes the param object itself, so the reply is mapped by that param's
    // requestResultToResponse.
    auto request = RenrenRequest::getRequestWithParam(param, "POST", receiver, server.url("/restserver.do"));
    request->connect();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return receiver->done(); }));
    // The pid reply has become a publish-photo item on the request's response object.
    EXPECT_TRUE(request->responseObject()->rootObject.as<RenrenPublishPhotoResponseItem>());

    const auto sent = server.requests().back();
    const std::string type = sent.header("Content-Type").value_or("");
    // The boundary in the header must equal the constant the body is parsed with below.
    EXPECT_EQ(tvapp::test::multipartBoundaryOf(type), kRenrenMultipartBoundary);
    const auto parts =
        tvapp::test::parseMultipart(sent.body, kRenrenMultipartBoundary, tvapp::test::MultipartReading::Strict);
    ASSERT_TRUE(parts);
    std::vector<std::string> names;
    for (const auto& part : *parts) names.push_back(part.name);
    // Parts follow the dictionary order: format and v, method, the session fields, caption, and
    // the image last.
    EXPECT_EQ(names, (std::vector<std::string>{"format", "v", "method", "api_key", "session_key", "call_id", "xn_ss",
                                               "caption", "upload"}));
    // Index 7 is caption, following the seven fields listed before it.
    EXPECT_EQ((*parts)[7].content, "图 1");
    const auto& upload = parts->back();
    // The file name is the fixed no.jpg, while the part's header says image/png.
    EXPECT_EQ(upload.fileName, "no.jpg");
    EXPECT_NE(upload.headerText.find("Content-Type: image/png"), std::string::npos);
    // The first eight bytes are the PNG file signature, so the part holds encoded PNG data.
    EXPECT_EQ(upload.content.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

}  // namespace
}  // namespace sns::clients::renren
