// The photo service's calls against its loopback peer over TLS: answers and the service's
// errors, the client's own error codes, the upload through an owner-only file that never
// outlives the call, and the token legs' replies.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Paths.h"
#include "platform/network/TlsIdentity.h"
#include "src/sns/clients/flickr/FlickrAPIRequest.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/providers/FlickrTestProvider.h"
#include "tools/httpserver/TlsTestCerts.h"

namespace sns::clients::flickr {
namespace {

using tvapp::test::FlickrTestProvider;
using tvapp::test::LoopbackPeer;
using tvapp::test::TestResponse;

// Each delegate call is recorded as one string in the order it arrives. A failure is recorded as
// its error domain and code.
struct FlickrRecorder final : FlickrAPIRequestDelegate {
    std::vector<std::string> outcomes;
    platform::DictRef response;
    platform::ErrorRef error;
    // Keeps the last answer so that a test can look into its fields.
    void flickrAPIRequestDidComplete(FlickrAPIRequest&, const platform::DictRef& rsp) override {
        response = rsp;
        outcomes.push_back("complete");
    }
    // Keeps the last error so that a test can read its userInfo.
    void flickrAPIRequestDidFail(FlickrAPIRequest&, const platform::ErrorRef& e) override {
        error = e;
        outcomes.push_back(e->domain() + " " + std::to_string(e->code()));
    }
    // Token and secret are joined with spaces. The secret arrives already percent-decoded.
    void flickrAPIRequestDidObtainOAuthRequestToken(FlickrAPIRequest&, const std::string& token,
                                                    const std::string& secret) override {
        outcomes.push_back("request token " + token + " " + secret);
    }
};

class FlickrAPIRequestTest : public testing::Test {
protected:
    void SetUp() override {
        // Trusting the test CA lets the TLS handshake with the loopback peer succeed. A fatal
        // failure here skips the test body.
        ASSERT_TRUE(platform::net::TlsTrust::addTrustedCertificatePem(tvapp::test::TlsTestCerts::shared().ca.certPem));
        context = FlickrAPIContext::create(service.apiKey, service.sharedSecret);
        // Every endpoint points at the provider's peer, and the auth token is the one the provider
        // accepts, so REST calls pass its signature check.
        context->setRESTAPIEndpoint(service.url("/services/rest/"));
        context->setUploadEndpoint(service.url("/services/upload/"));
        context->setOAuthEndpoint(service.url("/services/oauth/"));
        context->setAuthToken(service.token);
        request = FlickrAPIRequest::create(context);
        request->setDelegate(recorder);
    }
    // The CA is removed so that later tests do not trust it.
    void TearDown() override { platform::net::TlsTrust::removeAllAddedCertificates(); }

    bool waitForOutcome() {
        // Pumps the run loop until the recorder has any outcome. It returns false if the pump
        // gives up first.
        return tvapp::test::pumpUntil([&] { return !recorder->outcomes.empty(); });
    }
    // Lists the files in the temporary directory whose names carry the upload prefix. This is how
    // the tests see the upload's file appear and go away.
    static std::vector<std::string> uploadFiles() {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(platform::Paths::temporaryDirectory()))
            if (entry.path().filename().string().starts_with(kFlickrAPIRequestUploadTempFilePrefix))
                found.push_back(entry.path().string());
        return found;
    }

    FlickrTestProvider service;
    FlickrAPIContextRef context;
    FlickrAPIRequestRef request;
    std::shared_ptr<FlickrRecorder> recorder = std::make_shared<FlickrRecorder>();
};

TEST_F(FlickrAPIRequestTest, AnswersAndErrorsOfRestCalls) {
    const struct {
        const char* name;
        std::vector<TestResponse> reply;  // empty: the peer's own answer
        bool post;
        const char* outcome;
    } cases[] = {
        {"a good token", {}, false, "complete"},
        {"the same by POST", {}, true, "complete"},
        {"the service's error", {FlickrTestProvider::fail(98, "Invalid auth token")}, false, "com.flickr 98"},
        {"not an answer",
         {TestResponse::text("<html>gateway</html>", 502, "text/html")},
         false,
         "org.tervald.FlickrClient 2147418115"},
        {"an error without a code",
         {TestResponse::text("<rsp stat=\"fail\"><err/></rsp>")},
         false,
         "org.tervald.FlickrClient 2147418115"},
        {"connection lost", {LoopbackPeer::reset()}, false, "org.tervald.FlickrClient 2147418113"},
    };
    // Outcomes are cleared for each case, so the vector holds only this case's single report.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->outcomes.clear();
        // An empty reply list leaves the peer answering as the service would. Otherwise the
        // scripted response is served for the REST path.
        if (!c.reply.empty()) service.peer().script("", "flickr.localhost", "/services/rest/", c.reply);
        const bool started = c.post ? request->callAPIMethodWithPOST("flickr.auth.checkToken", {})
                                    : request->callAPIMethodWithGET("flickr.auth.checkToken", {});
        ASSERT_TRUE(started);
        // This runs while the first call is still in flight, so the second call must be refused at
        // once.
        EXPECT_FALSE(request->callAPIMethodWithGET("flickr.test.null", {})) << "one call at a time";
        // ASSERT ends the whole test, not only this case, if no outcome arrives.
        ASSERT_TRUE(waitForOutcome());
        EXPECT_EQ(recorder->outcomes, std::vector<std::string>{c.outcome});
        if (std::string(c.outcome) == "complete")
            EXPECT_EQ(platform::Value(recorder->response)["auth"]["user"]["username"].str(), service.userName);
        if (std::string(c.outcome) == "com.flickr 98")
            EXPECT_EQ(recorder->error->userInfo()->get(platform::kLocalizedFailureReasonKey).str(),
                      "Invalid auth token");
    }
    EXPECT_EQ(service.refused(), 0) << "every call signed as the service checks it";
}

TEST_F(FlickrAPIRequestTest, UploadGoesThroughAnOwnerOnlyFileRemovedOnEveryPath) {
    // 200000 bytes of a non-text byte, large enough to need many writes and compared byte for byte
    // at the end.
    const std::string photo(200000, '\xd8');
    const struct {
        const char* name;
        std::vector<TestResponse> reply;  // empty: the peer's own answer
        bool cancel;
        const char* outcome;
    } cases[] = {
        {"accepted", {}, false, "complete"},
        {"refused", {FlickrTestProvider::fail(5, "Filetype was not recognised")}, false, "com.flickr 5"},
        {"cancelled", {LoopbackPeer::stall()}, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->outcomes.clear();
        // Only the upload path's POST is scripted. An empty reply list leaves the provider's
        // normal answer in place.
        if (!c.reply.empty()) service.peer().script("POST", "flickr.localhost", "/services/upload/", c.reply);
        // The title mixes non-ASCII characters with "&", to show that form fields travel without
        // query escaping.
        ASSERT_TRUE(request->uploadImageStream(platform::net::RequestBody::fromData(photo), "bridge.jpg", "image/jpeg",
                                               {{"title", "大桥 & river"}, {"is_public", "1"}}));
        // Checked right after the call returns, so the temporary file already exists by then, and
        // there is exactly one.
        const auto files = uploadFiles();
        ASSERT_EQ(files.size(), 1u);
        struct stat info {};
        ASSERT_EQ(::stat(files[0].c_str(), &info), 0);
        // Permission bits 0600 mean that only the owner can read or write the file.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        if (c.cancel) {
            // The request is cancelled only after the peer has it. The peer stalls, so no answer
            // ever comes and no outcome is expected.
            ASSERT_TRUE(tvapp::test::pumpUntil([&] { return service.peer().requests().size() > 0; }));
            request->cancel();
        } else {
            ASSERT_TRUE(waitForOutcome());
            EXPECT_EQ(recorder->outcomes, std::vector<std::string>{c.outcome});
        }
        // The file is gone on every path: after success, after the service's refusal and after
        // cancel.
        EXPECT_TRUE(uploadFiles().empty());
    }
    // callsOf records the form fields of each upload. The first entry belongs to the accepted
    // case.
    const auto uploads = service.callsOf("upload");
    ASSERT_FALSE(uploads.empty());
    EXPECT_EQ(uploads[0].at("title"), "大桥 & river") << "fields unescaped in the form";
    EXPECT_EQ(uploads[0].at("photo"), photo);
    EXPECT_EQ(service.refused(), 0);

    // With the auth token cleared, the upload must be refused before any request is sent or any
    // file is written.
    context->setAuthToken("");
    const size_t before = service.peer().requests().size();
    // An empty file name goes with it; the case still checks only the effect of the missing token.
    EXPECT_FALSE(request->uploadImageStream(platform::net::RequestBody::fromData(photo), "", "image/jpeg", {}))
        << "no token, no upload";
    EXPECT_EQ(service.peer().requests().size(), before);
    EXPECT_TRUE(uploadFiles().empty());
}

// A request-token reply needs both oauth_token and oauth_token_secret. Anything else fails with
// the same client code.
TEST_F(FlickrAPIRequestTest, TokenRepliesNeedTheTokenAndItsSecret) {
    const struct {
        const char* reply;
        const char* outcome;
    } cases[] = {
        {"oauth_callback_confirmed=true&oauth_token=RT1&oauth_token_secret=S%2B1", "request token RT1 S+1"},
        {"oauth_callback_confirmed=true&oauth_token=RT1", "org.tervald.FlickrClient 2147418116"},
        {"oauth_problem=signature_invalid", "org.tervald.FlickrClient 2147418116"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        recorder->outcomes.clear();
        // The reply is scripted as plain text, which is how the token legs answer instead of with
        // XML.
        service.peer().script("GET", "flickr.localhost", "/services/oauth/request_token",
                              {TestResponse::text(c.reply)});
        ASSERT_TRUE(request->fetchOAuthRequestTokenWithCallbackURL("tvapp://flickr/callback"));
        ASSERT_TRUE(waitForOutcome());
        EXPECT_EQ(recorder->outcomes, std::vector<std::string>{c.outcome});
    }
    // The last request still shows the callback percent-encoded, with ":" and "/" escaped, and a
    // signature in its query.
    const auto last = service.peer().requests().back();
    EXPECT_NE(last.query().find("oauth_callback=tvapp%3A%2F%2Fflickr%2Fcallback"), std::string::npos);
    EXPECT_NE(last.query().find("oauth_signature="), std::string::npos);
}

TEST_F(FlickrAPIRequestTest, KeysNeverGoOverPlainHttpToAnotherMachine) {
    // An http endpoint on another host.
    context->setRESTAPIEndpoint("http://api.example.com/services/rest/");
    // The call must be refused before it starts, so no signed arguments leave over plain http.
    EXPECT_FALSE(request->callAPIMethodWithGET("flickr.auth.checkToken", {}));
}

}  // namespace
}  // namespace sns::clients::flickr
