// Cloud Files requests against the loopback Cloud Files peer: authentication, listings and
// their queries, objects with any name, metadata, 64-bit sizes, listing dates, the CDN
// interface, an expired token and credentials that stay with their origin across redirects.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/foundation/Log.h"
#include "platform/foundation/Secret.h"
#include "platform/network/TlsIdentity.h"
#include "src/cloud/HttpCloudFilesCDNRequest.h"
#include "src/cloud/HttpCloudFilesContainerRequest.h"
#include "src/cloud/HttpCloudFilesObjectRequest.h"
#include "src/common/http/HttpRequestError.h"
#include "tests/src/cloud/CloudFilesTestPeer.h"
#include "tests/support/FolderEntry.h"
#include "tests/support/OutsideHost.h"
#include "tests/support/PinnedZone.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TlsTestCerts.h"

namespace {

using cloud::HttpCloudFilesCDNRequest;
using cloud::HttpCloudFilesContainerRequest;
using cloud::HttpCloudFilesObjectRequest;
using cloud::HttpCloudFilesRequest;
using cloud_test::CloudFilesTestPeer;
using tvapp::test::TestResponse;

// Runs the request synchronously and returns its error, which is null on success, so
// ASSERT_TRUE(run(r)) expects a failure and ASSERT_EQ(run(r), nullptr) expects success.
template <class R>
platform::ErrorRef run(const std::shared_ptr<R>& r) {
    r->startSynchronous();
    return r->error();
}

// Each test gets a fresh peer. The request class's credentials and URLs are static, so SetUp
// clears them and points them at this peer, and TearDown clears them again so nothing carries over
// into the next test.
class CloudFilesPeer : public ::testing::Test {
protected:
    void SetUp() override {
        HttpCloudFilesRequest::resetForTesting();
        HttpCloudFilesRequest::setAuthenticationURL(peer_.authenticationURL());
        HttpCloudFilesRequest::setUsername(std::string(CloudFilesTestPeer::kUser));
        HttpCloudFilesRequest::setApiKey(platform::Secret(CloudFilesTestPeer::kKey));
    }
    void TearDown() override { HttpCloudFilesRequest::resetForTesting(); }

    CloudFilesTestPeer peer_;
};

// Authentication must fill the static token and URLs, and each kind of failed authentication must
// leave what a good one stored.
TEST_F(CloudFilesPeer, AuthenticationFillsTokenAndUrlsAndAFailureKeepsThem) {
    platform::LogCapture logs;
    // Built before any authentication, the request has no storage URL to build on, so it has no
    // URL and running it fails.
    auto early = HttpCloudFilesContainerRequest::listRequest();
    EXPECT_FALSE(early->url());
    ASSERT_TRUE(run(early));

    // Success returns a null error and copies the peer's token, storage URL and CDN management URL
    // into the static state.
    ASSERT_EQ(HttpCloudFilesRequest::authenticate(), nullptr);
    EXPECT_EQ(HttpCloudFilesRequest::authToken()->reveal(), peer_.currentToken());
    EXPECT_EQ(HttpCloudFilesRequest::storageURL(), peer_.storageURL());
    EXPECT_EQ(HttpCloudFilesRequest::cdnManagementURL(), peer_.cdnURL());
    // Kept to check that each failing case below leaves this token in place.
    const std::string token = peer_.currentToken();

    struct Case {
        const char* name;
        std::optional<TestResponse> reply;
        long code;
    };
    TestResponse noToken = TestResponse::text("", 204);
    noToken.header("X-Storage-Url", "http://127.0.0.1:1/v1/elsewhere");
    // Three failures: the peer's own 401 for a wrong key, a canned 503, and a 204 that names
    // another storage URL but carries no token. The storage URL check below shows that a partial
    // reply changes nothing.
    const Case cases[] = {
        {"wrong key", std::nullopt, common::http::AuthenticationErrorType},
        {"server error", TestResponse::text("down", 503), common::http::AuthenticationErrorType},
        {"no token in a 204", noToken, common::http::AuthenticationErrorType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A canned reply answers the next authentication only; the wrong-key case changes the key.
        if (c.reply) peer_.answerNextAuthenticationWith(*c.reply);
        else HttpCloudFilesRequest::setApiKey(platform::Secret("wrong"));
        platform::ErrorRef error = HttpCloudFilesRequest::authenticate();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(HttpCloudFilesRequest::authToken()->reveal(), token);
        EXPECT_EQ(HttpCloudFilesRequest::storageURL(), peer_.storageURL());
        // The good key is restored after each case so the next case fails for its own reason only.
        HttpCloudFilesRequest::setApiKey(platform::Secret(CloudFilesTestPeer::kKey));
    }

    // The key and the token travel in headers only: no log line holds them.
    EXPECT_FALSE(logs.contains(CloudFilesTestPeer::kKey));
    // The token is checked too, since it comes back in a reply header.
    EXPECT_FALSE(logs.contains(token));
}

// Authentication answered by a 307: the user and key go to the origin they were given for
// only; on another the authentication fails for want of them.
TEST_F(CloudFilesPeer, CredentialHeadersStayWithTheirOriginAcrossARedirect) {
    // The HTTPS server's certificate is signed by the test CA, so the CA is trusted first and
    // removed at the end of the test.
    ASSERT_TRUE(platform::net::TlsTrust::addTrustedCertificatePem(tvapp::test::TlsTestCerts::shared().ca.certPem));
    tvapp::test::OutsideHost outside;
    tvapp::test::HttpTestServer secure(
        tvapp::test::HttpTestServer::Options{.tls = tvapp::test::HttpTestServer::Tls::CaSigned});
    // Same port as the peer but reached as localhost, which the case below treats as a different
    // origin.
    const std::string peerElsewhere = "http://localhost:" + std::to_string(peer_.server().port()) + "/v1.0";
    // Each case gives the start URL, the Location of the 307 and whether authentication should
    // succeed; only the relative Location keeps the same origin.
    const struct {
        const char* name;
        std::string start;
        std::string location;
        bool authenticated;
    } cases[] = {
        {"https, 307 to plain http elsewhere", "https://bucket.localhost:" + std::to_string(secure.port()) + "/auth",
         outside.url("/v1.0"), false},
        {"loopback, 307 to another host", peer_.server().url("/auth"), outside.url("/v1.0"), false},
        {"loopback, 307 to another origin of the same peer", peer_.server().url("/auth"), peerElsewhere, false},
        {"loopback, 307 on the same origin", peer_.server().url("/auth"), "/v1.0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TestResponse moved = TestResponse::text("", 307).header("Location", c.location);
        // Both servers get the same redirect, so whichever start URL a case uses is answered with
        // it.
        secure.route("/auth", moved);
        peer_.server().route("/auth", moved);
        // With the log cleared, the peer's requests() holds only this case's requests.
        peer_.server().clearLog();
        HttpCloudFilesRequest::setAuthenticationURL(c.start);
        const platform::ErrorRef error = HttpCloudFilesRequest::authenticate();
        // When the credentials are held back the authentication fails, and it must fail as an
        // authentication error.
        EXPECT_EQ(error == nullptr, c.authenticated);
        if (error) {
            EXPECT_EQ(error->code(), common::http::AuthenticationErrorType);
        }
        const std::vector<tvapp::test::TestRequest> landed =
            c.location.starts_with("http://outside") ? outside.requests() : peer_.server().requests();
        ASSERT_FALSE(landed.empty());
        // The last request at the landing server carries the user and key only in the same-origin
        // case.
        EXPECT_EQ(landed.back().header("X-Auth-Key").has_value(), c.authenticated);
        EXPECT_EQ(landed.back().header("X-Auth-User").has_value(), c.authenticated);
    }

    // The token a storage request carries stays home too.
    const TestResponse away = TestResponse::text("", 307).header("Location", outside.url("/v1/AUTH_test"));
    // A storage listing of container "moved" is redirected to the outside host.
    peer_.server().route("/v1/AUTH_test/moved", away);
    auto list = HttpCloudFilesObjectRequest::listRequestWithContainer("moved", 0, {}, {}, {});
    // The listing URL is the storage URL plus the encoded container name and format=xml.
    ASSERT_EQ(list->url()->absoluteString(), peer_.storageURL() + "/moved?format=xml");
    (void)run(list);
    // At least one request must have arrived, otherwise the loop below would pass having checked
    // nothing.
    ASSERT_FALSE(outside.requests().empty());
    for (const auto& request : outside.requests()) {
        EXPECT_FALSE(request.header("X-Auth-Token")) << request.target;
        EXPECT_FALSE(request.header("X-Auth-Key")) << request.target;
    }
    // Later tests must not trust the test CA.
    platform::net::TlsTrust::removeAllAddedCertificates();
}

// Requests are only built, not run: each URL must match exactly, and each must carry the current
// token.
TEST_F(CloudFilesPeer, ListingQueries) {
    ASSERT_EQ(HttpCloudFilesRequest::authenticate(), nullptr);
    const std::string base = peer_.storageURL();
    struct Case {
        const char* name;
        std::shared_ptr<common::http::HttpRequest> request;
        std::string url;
    };
    // Parameters come in the order format, limit, marker, prefix, path; limit 0 and unset values
    // are left out. Space becomes %20, & %26 and # %23, while / stays as it is.
    const Case cases[] = {
        {"account, nothing set", HttpCloudFilesContainerRequest::listRequestWithLimit(0, std::nullopt),
         base + "?format=xml"},
        {"account, limit and marker", HttpCloudFilesContainerRequest::listRequestWithLimit(10, "a b&c"),
         base + "?format=xml&limit=10&marker=a%20b%26c"},
        {"container, nothing set", HttpCloudFilesObjectRequest::listRequestWithContainer("c", 0, {}, {}, {}),
         base + "/c?format=xml"},
        {"container, everything",
         HttpCloudFilesObjectRequest::listRequestWithContainer("my c", 5, "dir/x#1", "d", "dir/sub dir"),
         base + "/my%20c?format=xml&limit=5&marker=dir/x%231&prefix=d&path=dir/sub%20dir"},
        {"CDN, enabled only", HttpCloudFilesCDNRequest::listRequestWithLimit(3, std::nullopt, true),
         peer_.cdnURL() + "?format=xml&limit=3&enabled_only=true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.request->url());
        EXPECT_EQ(c.request->url()->absoluteString(), c.url);
        EXPECT_EQ(c.request->requestHeaders()->get("X-Auth-Token").str(), peer_.currentToken());
    }
}

// An object name with a slash, a space, # and ? must survive put, head, post, get, listing and
// delete.
TEST_F(CloudFilesPeer, ObjectsRoundTripWithAnyName) {
    ASSERT_EQ(HttpCloudFilesRequest::authenticate(), nullptr);
    ASSERT_EQ(run(HttpCloudFilesContainerRequest::createContainerRequest("photos")), nullptr);

    const std::string name = "dir/a b#?.txt";
    // 200 * 1024 = 204800 bytes, which is why the peer's ETag reads "etag-of-204800".
    const std::string fileBody(200 * 1024, 'x');
    const std::string file = tvapp::test::makeTempDir("cf") + "/body.txt";
    // The temporary stream is flushed and closed at the end of this statement, before the put
    // reads the file.
    std::ofstream(file, std::ios::binary) << fileBody;
    ASSERT_EQ(run(HttpCloudFilesObjectRequest::putObjectRequestWithContainerAndFile("photos", name, "text/plain", file,
                                                                                    {{"Colour", "blue"}})),
              nullptr);
    EXPECT_EQ(peer_.object("photos", name), fileBody);
    cloud::HttpCloudFilesObject small;
    small.name = "dir/small.bin";
    small.contentType = "application/octet-stream";
    small.data = "12345";
    ASSERT_EQ(run(HttpCloudFilesObjectRequest::putObjectRequestWithContainer("photos", small)), nullptr);
    EXPECT_EQ(peer_.object("photos", "dir/small.bin"), "12345");

    auto head = HttpCloudFilesObjectRequest::objectInfoRequest("photos", name);
    ASSERT_EQ(run(head), nullptr);
    cloud::HttpCloudFilesObjectRef o = head->object();
    EXPECT_EQ(o->name, name);
    EXPECT_EQ(o->bytes, fileBody.size());
    EXPECT_EQ(o->hash, "etag-of-204800");
    EXPECT_EQ(o->contentType, "text/plain");
    // Read from the peer's Last-Modified header, which is the same instant as the listing date
    // without its fraction.
    EXPECT_EQ(o->lastModified, 1233638792.0);
    // Only Colour: the peer also sends X-Trans-X-Object-Meta-Id, which must not be read as
    // metadata.
    EXPECT_EQ(o->metadata, (std::map<std::string, std::string>{{"Colour", "blue"}}));

    // The peer replaces the whole metadata map on POST, so Colour is gone afterwards.
    ASSERT_EQ(run(HttpCloudFilesObjectRequest::postObjectRequestWithContainer("photos", name, {{"Size", "large"}})),
              nullptr);
    EXPECT_EQ(peer_.metadata("photos", name), (std::map<std::string, std::string>{{"Size", "large"}}));

    auto get = HttpCloudFilesObjectRequest::getObjectRequestWithContainer("photos", "dir/small.bin");
    ASSERT_EQ(run(get), nullptr);
    EXPECT_EQ(get->object()->data, "12345");

    // Path "dir" lists the objects directly below "dir/". Names sort byte-wise and ' ' comes
    // before 's', so the long name is first.
    auto listing = HttpCloudFilesObjectRequest::listRequestWithContainer("photos", 0, std::nullopt, std::nullopt,
                                                                         std::string("dir"));
    ASSERT_EQ(run(listing), nullptr);
    ASSERT_EQ(listing->objects().size(), 2u);
    EXPECT_EQ(listing->objects()[0]->name, name);
    EXPECT_EQ(listing->objects()[0]->bytes, fileBody.size());
    EXPECT_EQ(listing->objects()[0]->contentType, "text/plain");
    // With marker = the long name and limit 1, the one object after it is "dir/small.bin".
    auto paged = HttpCloudFilesObjectRequest::listRequestWithContainer("photos", 1, name, std::nullopt, std::nullopt);
    ASSERT_EQ(run(paged), nullptr);
    ASSERT_EQ(paged->objects().size(), 1u);
    EXPECT_EQ(paged->objects()[0]->name, "dir/small.bin");

    auto info = HttpCloudFilesObjectRequest::containerInfoRequest("photos");
    ASSERT_EQ(run(info), nullptr);
    EXPECT_EQ(info->containerObjectCount(), 2u);
    // 204800 bytes from the file plus the 5 bytes of "12345".
    EXPECT_EQ(info->containerBytesUsed(), fileBody.size() + 5);

    ASSERT_EQ(run(HttpCloudFilesObjectRequest::deleteObjectRequestWithContainer("photos", name)), nullptr);
    // A deleted object reads back as nullopt, not as an empty body.
    EXPECT_FALSE(peer_.object("photos", name));
}

// An empty object read into a file leaves an empty file there, never no file and never the
// file that was there before.
TEST_F(CloudFilesPeer, AnEmptyObjectReadIntoAFileLeavesAnEmptyFile) {
    // An empty object read into a file must leave an empty file, whether or not a file was there
    // before.
    ASSERT_EQ(HttpCloudFilesRequest::authenticate(), nullptr);
    ASSERT_EQ(run(HttpCloudFilesContainerRequest::createContainerRequest("photos")), nullptr);
    cloud::HttpCloudFilesObject empty;
    empty.name = "empty.txt";
    empty.contentType = "text/plain";
    ASSERT_EQ(run(HttpCloudFilesObjectRequest::putObjectRequestWithContainer("photos", empty)), nullptr);
    ASSERT_EQ(peer_.object("photos", "empty.txt"), "");

    const std::string dir = tvapp::test::makeTempDir("cf");
    for (bool fileBefore : {false, true}) {
        SCOPED_TRACE(fileBefore ? "a file there before" : "no file before");
        const std::string path = dir + (fileBefore ? "/earlier.txt" : "/new.txt");
        // Only the second pass puts old content in the way, which the empty download must replace.
        if (fileBefore) std::ofstream(path, std::ios::binary) << "an earlier object";
        auto get = HttpCloudFilesObjectRequest::getObjectRequestWithContainer("photos", "empty.txt");
        get->setDownloadDestinationPath(path);
        ASSERT_EQ(run(get), nullptr);
        EXPECT_EQ(get->responseStatusCode(), 200);
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in.good());
        // peek returning EOF on an open stream means the file exists and holds no bytes.
        EXPECT_EQ(in.peek(), std::ifstream::traits_type::eof());
    }
}

// 5000000000 is above 2^32 = 4294967296, so a 32-bit count would wrap. The listing, the account
// HEAD and the container HEAD must all report it whole.
TEST_F(CloudFilesPeer, ContainerSizesPastFourGigabytes) {
    ASSERT_EQ(HttpCloudFilesRequest::authenticate(), nullptr);
    peer_.addContainer("big");
    // Overrides the container's summed object sizes in everything the peer reports.
    peer_.setReportedBytes("big", 5000000000ull);
    auto listing = HttpCloudFilesContainerRequest::listRequest();
    ASSERT_EQ(run(listing), nullptr);
    ASSERT_EQ(listing->containers().size(), 1u);
    EXPECT_EQ(listing->containers()[0]->name, "big");
    EXPECT_EQ(listing->containers()[0]->bytes, 5000000000ull);
    auto account = HttpCloudFilesContainerRequest::accountInfoRequest();
    ASSERT_EQ(run(account), nullptr);
    EXPECT_EQ(account->containerCount(), 1u);
    EXPECT_EQ(account->bytesUsed(), 5000000000ull);
    auto info = HttpCloudFilesObjectRequest::containerInfoRequest("big");
    ASSERT_EQ(run(info), nullptr);
    EXPECT_EQ(info->containerBytesUsed(), 5000000000ull);
}

// With the device pinned to Asia/Shanghai (UTC+8), a date read in local time would be 8 hours off.
TEST_F(CloudFilesPeer, ListingDatesReadAsUtcWhateverTheDeviceZone) {
    tvapp::test::PinnedZone zone("Asia/Shanghai", "zh_CN");
    // Accepted: an optional fraction, a one-digit hour, a trailing Z, and 29 February in the leap
    // year 2008. Rejected: 29 February 2009, month 13, hour 24, a space instead of T, a bare dot,
    // a non-digit fraction and the empty string.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"2009-02-03T05:26:32.612278", 1233638792.612278},
        {"2009-02-03T05:26:32", 1233638792.0},
        {"2009-02-03T5:26:32.5", 1233638792.5},
        {"2006-02-03T16:45:09.000Z", 1138985109.0},
        {"2008-02-29T23:59:59", 1204329599.0},
        {"2009-02-29T00:00:00", std::nullopt},
        {"2009-13-01T00:00:00", std::nullopt},
        {"2009-02-03T24:00:00", std::nullopt},
        {"2009-02-03 05:26:32", std::nullopt},
        {"2009-02-03T05:26:32.", std::nullopt},
        {"2009-02-03T05:26:32.61x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        SCOPED_TRACE(text);
        std::optional<double> read = HttpCloudFilesRequest::dateFromString(text);
        ASSERT_EQ(read.has_value(), seconds.has_value());
        if (seconds) {
            // The tolerance allows for the fraction being held in a double.
            EXPECT_NEAR(*read, *seconds, 1e-6);
        }
    }
}

TEST_F(CloudFilesPeer, CdnFlagsAndHeadersInEitherSpelling) {
    ASSERT_EQ(HttpCloudFilesRequest::authenticate(), nullptr);
    // The test expects only the exact text "True" to read as enabled; "true", "False" and "" read
    // as disabled. The container names "c-True" and "c-true" are different map keys, so four
    // containers are made.
    const std::pair<const char*, bool> flags[] = {{"True", true}, {"true", false}, {"False", false}, {"", false}};
    for (const auto& [text, enabled] : flags) peer_.setCdn(std::string("c-") + text, text, 3600);
    auto listing = HttpCloudFilesCDNRequest::listRequest();
    ASSERT_EQ(run(listing), nullptr);
    ASSERT_EQ(listing->containers().size(), 4u);
    for (const auto& c : listing->containers()) {
        SCOPED_TRACE(c->name);
        const auto flag = std::find_if(std::begin(flags), std::end(flags),
                                       [&](const auto& f) { return c->name == std::string("c-") + f.first; });
        ASSERT_NE(flag, std::end(flags));
        EXPECT_EQ(c->cdnEnabled, flag->second);
        EXPECT_EQ(c->ttl, 3600u);
        // The peer builds each cdn_url from the container name, so the URL must come through
        // unchanged.
        EXPECT_EQ(c->cdnURL, "http://cdn.test/" + c->name);
    }

    // The peer picks its header spellings when it answers, so each pass authenticates again to
    // pick up the management URL in the current spelling.
    for (bool fallback : {false, true}) {
        SCOPED_TRACE(fallback ? "X-Cdn-Enabled" : "X-CDN-Enabled");
        peer_.useFallbackCdnSpellings(fallback);
        ASSERT_EQ(HttpCloudFilesRequest::authenticate(), nullptr);
        EXPECT_EQ(HttpCloudFilesRequest::cdnManagementURL(), peer_.cdnURL());
        // PUT enables the CDN for "pics" with a TTL of 900; the peer creates the container on that
        // call.
        ASSERT_EQ(run(HttpCloudFilesCDNRequest::putRequestWithContainer("pics", 900)), nullptr);
        auto info = HttpCloudFilesCDNRequest::containerInfoRequest("pics");
        ASSERT_EQ(run(info), nullptr);
        EXPECT_TRUE(info->cdnEnabled());
        EXPECT_EQ(info->cdnURI(), "http://cdn.test/pics");
        EXPECT_EQ(info->cdnSSLURI(), "https://ssl.cdn.test/pics");
        EXPECT_EQ(info->cdnTTL(), 900u);
        ASSERT_EQ(run(HttpCloudFilesCDNRequest::postRequestWithContainer("pics", false, 0)), nullptr);
        auto off = HttpCloudFilesCDNRequest::containerInfoRequest("pics");
        ASSERT_EQ(run(off), nullptr);
        EXPECT_FALSE(off->cdnEnabled());
        // The test expects the TTL of 900 to stay after a POST given 0; the peer changes it only
        // when an X-Ttl header arrives.
        EXPECT_EQ(off->cdnTTL(), 900u);
    }
}

// After the peer expires its token, a call fails as an authentication error, and authenticating
// again fetches a new token that works.
TEST_F(CloudFilesPeer, AnExpiredTokenIsReportedAndANewAuthenticationServes) {
    ASSERT_EQ(HttpCloudFilesRequest::authenticate(), nullptr);
    peer_.expireToken();
    auto refused = HttpCloudFilesContainerRequest::listRequest();
    platform::ErrorRef error = run(refused);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), common::http::AuthenticationErrorType);

    ASSERT_EQ(HttpCloudFilesRequest::authenticate(), nullptr);
    EXPECT_EQ(run(HttpCloudFilesContainerRequest::listRequest()), nullptr);
}

// A get into a file refused for its token fails, and its "Unauthorized" page moves nothing:
// a good file, no file, a leftover at a given temporary path and a kept half all stay.
TEST_F(CloudFilesPeer, ARefusedTokenLeavesEveryFileAsItWas) {
    // Every get below is refused with a 401, because the peer no longer accepts the token the
    // client holds.
    ASSERT_EQ(HttpCloudFilesRequest::authenticate(), nullptr);
    peer_.expireToken();
    struct Row {
        const char* name;
        std::optional<std::string> destination, temporary;  // what stands there before and after
        bool resume;
    };
    const Row rows[] = {
        {"a good file", "the good file", {}, false},
        {"no file", {}, {}, false},
        {"a leftover at the temporary path", "the good file", "a leftover", false},
        {"a kept half", "the good file", "the first half", true},
    };
    const std::string dir = tvapp::test::makeTempDir("cf401");
    const std::string destination = dir + "/object.bin";
    const std::string temporary = dir + "/object.bin.part";
    auto describe = [](const std::optional<std::string>& bytes) {
        return bytes ? "a file of " + *bytes : std::string("nothing");
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both paths are removed first so each row starts from exactly what it lists.
        for (const std::string& path : {destination, temporary}) std::remove(path.c_str());
        if (row.destination) std::ofstream(destination, std::ios::binary) << *row.destination;
        if (row.temporary) std::ofstream(temporary, std::ios::binary) << *row.temporary;
        auto get = HttpCloudFilesObjectRequest::getObjectRequestWithContainer("photos", "object.bin");
        get->setDownloadDestinationPath(destination);
        // The temporary path is set only in rows that place a file there.
        if (row.temporary) get->setTemporaryFileDownloadPath(temporary);
        get->setAllowResumeForFileDownloads(row.resume);
        platform::ErrorRef error = run(get);
        // A missing error maps to 0, so the comparison fails instead of dereferencing null.
        EXPECT_EQ(error ? error->code() : 0, common::http::AuthenticationErrorType);
        EXPECT_EQ(get->responseStatusCode(), 401);
        // Both paths must read exactly as they did before the get.
        EXPECT_EQ(tvapp::test::describeEntry(destination), describe(row.destination));
        EXPECT_EQ(tvapp::test::describeEntry(temporary), describe(row.temporary));
    }
}

// A truncated account listing must fail the request with code 1 and that exact description, and
// leave no partly parsed containers behind.
TEST_F(CloudFilesPeer, AMalformedListingFailsTheRequest) {
    ASSERT_EQ(HttpCloudFilesRequest::authenticate(), nullptr);
    // The account path is routed to XML whose name element is never closed.
    peer_.server().route("/v1/AUTH_test", TestResponse::text("<account><container><name>a", 200, "application/xml"));
    auto listing = HttpCloudFilesContainerRequest::listRequest();
    platform::ErrorRef error = run(listing);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 1);
    EXPECT_EQ(error->localizedDescription(), "Parsing the resposnse failed");
    EXPECT_TRUE(listing->containers().empty());
}

}  // namespace
