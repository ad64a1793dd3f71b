// S3 requests against the loopback S3 peer, which checks every signature from what it
// received: buckets, listings, bodies to and from files, copies, probes, deletes, the one
// restart on "RequestTimeout" and the error replies.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Secret.h"
#include "platform/network/TlsIdentity.h"
#include "src/cloud/CloudXml.h"
#include "src/cloud/HttpS3BucketRequest.h"
#include "src/cloud/HttpS3ObjectRequest.h"
#include "src/cloud/HttpS3ServiceRequest.h"
#include "tests/src/cloud/S3TestPeer.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TlsTestCerts.h"

namespace {

using cloud::HttpS3BucketRequest;
using cloud::HttpS3ObjectRequest;
using cloud::HttpS3Request;
using cloud::HttpS3ServiceRequest;
using cloud_test::S3TestPeer;
using tvapp::test::HttpTestServer;
using tvapp::test::TestResponse;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string writeFile(const std::string& name, const std::string& bytes) {
    const std::string path = tvapp::test::makeTempDir("s3") + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Bytes of every value, so a body cut or shifted anywhere shows.
std::string patternBytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

std::string errorCode(const platform::ErrorRef& error) {
    if (!error) return "(none)";
    platform::Value code = error->userInfo()->get(cloud::kS3ErrorCodeKey);
    return code.isString() ? code.str() : std::string();
}

class S3Peer : public ::testing::Test {
protected:
    void SetUp() override { usePeer(peer_); }
    void TearDown() override {
        HttpS3Request::resetForTesting();
        platform::net::TlsTrust::removeAllAddedCertificates();
    }

    static void usePeer(const S3TestPeer& peer) {
        HttpS3Request::resetForTesting();
        HttpS3Request::setS3Host(peer.host());
        HttpS3Request::setSharedAccessKey(std::string(S3TestPeer::kAccessKey));
        HttpS3Request::setSharedSecretAccessKey(platform::Secret(S3TestPeer::kSecretKey));
    }

    // Runs the request synchronously over `scheme`; answers its error.
    template <class R>
    static platform::ErrorRef run(const std::shared_ptr<R>& r, const std::string& scheme = "http") {
        r->setRequestScheme(scheme);
        r->startSynchronous();
        return r->error();
    }

    S3TestPeer peer_;
};

TEST_F(S3Peer, ObjectsRoundTripOverPlainHttpAndTls) {
    HttpTestServer::Options tls;
    tls.tls = HttpTestServer::Tls::CaSigned;
    S3TestPeer tlsPeer(tls);
    ASSERT_TRUE(platform::net::TlsTrust::addTrustedCertificatePem(tvapp::test::TlsTestCerts::shared().ca.certPem));
    struct Leg {
        const char* scheme;
        S3TestPeer* peer;
    };
    for (const Leg& leg : {Leg{"http", &peer_}, Leg{"https", &tlsPeer}}) {
        SCOPED_TRACE(leg.scheme);
        S3TestPeer& peer = *leg.peer;
        usePeer(peer);
        ASSERT_EQ(run(HttpS3BucketRequest::PUTRequestWithBucket("bucket"), leg.scheme), nullptr);

        auto buckets = HttpS3ServiceRequest::serviceRequest();
        ASSERT_EQ(run(buckets, leg.scheme), nullptr);
        ASSERT_EQ(buckets->buckets().size(), 1u);
        EXPECT_EQ(buckets->buckets()[0]->name, "bucket");
        EXPECT_EQ(buckets->buckets()[0]->ownerName, "webfile");
        EXPECT_EQ(buckets->buckets()[0]->creationDate, 1138985109.0);

        const std::string body = patternBytes(300 * 1024);
        const std::string key = "my photo/a b#?&.jpg";
        ASSERT_EQ(run(HttpS3ObjectRequest::PUTRequestForFile(writeFile("up.jpg", body), "bucket", key), leg.scheme),
                  nullptr);
        EXPECT_EQ(peer.object("bucket", key), body);
        EXPECT_EQ(peer.contentType("bucket", key), "image/jpeg");

        auto get = HttpS3ObjectRequest::requestWithBucket("bucket", key);
        const std::string downloaded = tvapp::test::makeTempDir("s3") + "/down.jpg";
        get->setDownloadDestinationPath(downloaded);
        ASSERT_EQ(run(get, leg.scheme), nullptr);
        EXPECT_EQ(readFile(downloaded), body);

        ASSERT_EQ(run(HttpS3ObjectRequest::COPYRequestFromBucket("bucket", key, "bucket", "copy/b c.jpg"), leg.scheme),
                  nullptr);
        EXPECT_EQ(peer.object("bucket", "copy/b c.jpg"), body);

        auto head = HttpS3ObjectRequest::HEADRequestWithBucket("bucket", "copy/b c.jpg");
        ASSERT_EQ(run(head, leg.scheme), nullptr);
        EXPECT_EQ(head->responseStatusCode(), 200);
        EXPECT_EQ(cloud::headerValue(head->responseHeaders(), "Content-Length"), std::to_string(body.size()));

        ASSERT_EQ(run(HttpS3ObjectRequest::DELETERequestWithBucket("bucket", key), leg.scheme), nullptr);
        EXPECT_FALSE(peer.object("bucket", key));
        // The error document of a get to a file is read from the reply, which never reaches
        // the file.
        auto gone = HttpS3ObjectRequest::requestWithBucket("bucket", key);
        gone->setDownloadDestinationPath(tvapp::test::makeTempDir("s3") + "/gone.jpg");
        platform::ErrorRef error = run(gone, leg.scheme);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->localizedDescription(), "The specified key does not exist.");
        EXPECT_EQ(errorCode(error), "NoSuchKey");
    }
}

// An empty object read into a file leaves an empty file there, never no file and never the
// file that was there before.
TEST_F(S3Peer, AnEmptyObjectReadIntoAFileLeavesAnEmptyFile) {
    peer_.addBucket("bucket");
    peer_.putObject("bucket", "empty.txt", "", "text/plain");
    const std::string dir = tvapp::test::makeTempDir("s3");
    for (bool fileBefore : {false, true}) {
        SCOPED_TRACE(fileBefore ? "a file there before" : "no file before");
        const std::string path = dir + (fileBefore ? "/earlier.txt" : "/new.txt");
        if (fileBefore) std::ofstream(path, std::ios::binary) << "an earlier object";
        auto get = HttpS3ObjectRequest::requestWithBucket("bucket", "empty.txt");
        get->setDownloadDestinationPath(path);
        ASSERT_EQ(run(get), nullptr);
        EXPECT_EQ(get->responseStatusCode(), 200);
        ASSERT_TRUE(std::ifstream(path).good());
        EXPECT_EQ(readFile(path), "");
    }
}

// A get to a file that fails leaves the file there as it was, and reads its error from the
// reply alone: never from a file standing at the destination, and never leaving the error
// document (or a temporary file) behind.
TEST_F(S3Peer, AFailingGetLeavesTheDestinationAsItWas) {
    tvapp::test::TempAppRoot root;
    peer_.addBucket("bucket");
    const std::string errorLike = "<Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>";
    struct Case {
        const char* name;
        TestResponse reply;
        std::string before;  // at the destination
        std::string description;
        std::string s3Code;
    };
    const Case cases[] = {
        {"404 error document", cloud_test::s3Error(404, "NoSuchKey", "The specified key does not exist."),
         "a good copy", "The specified key does not exist.", "NoSuchKey"},
        {"403 error document", cloud_test::s3Error(403, "AccessDenied", "Access Denied"), "a good copy",
         "Access Denied", "AccessDenied"},
        {"bare 404 over an error document", TestResponse::text("", 404, "application/xml"), errorLike,
         "S3 request failed with HTTP status 404", ""},
        {"bare 500 over a text file", TestResponse::text("", 500, "application/xml"), "plain text, not XML",
         "S3 request failed with HTTP status 500", ""},
    };
    const std::string dir = tvapp::test::makeTempDir("s3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string destination = dir + "/object.jpg";
        std::ofstream(destination, std::ios::binary | std::ios::trunc) << c.before;
        peer_.answerNextWith(c.reply);
        auto get = HttpS3ObjectRequest::requestWithBucket("bucket", "object.jpg");
        get->setDownloadDestinationPath(destination);
        platform::ErrorRef error = run(get);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->localizedDescription(), c.description);
        EXPECT_EQ(errorCode(error), c.s3Code);
        EXPECT_EQ(readFile(destination), c.before);
        EXPECT_EQ(platform::FileUtil::listDirectory(dir), std::vector<std::string>{"object.jpg"});
        EXPECT_EQ(platform::FileUtil::listDirectory(platform::Paths::temporaryDirectory()), std::vector<std::string>{});
    }
}

// A resume the store answers with "InvalidRange" completes when the reply names the kept
// file's size as the whole object, and otherwise fails keeping both files.
TEST_F(S3Peer, AResumeOfAWholeKeptFileCompletesIt) {
    peer_.addBucket("bucket");
    const std::string kept = patternBytes(4096);
    struct Case {
        const char* name;
        const char* contentRange;
        bool completes;
    };
    const Case cases[] = {{"the kept size", "bytes */4096", true}, {"a larger object", "bytes */8192", false}};
    const std::string dir = tvapp::test::makeTempDir("s3");
    const std::string destination = dir + "/object.jpg";
    const std::string temporary = dir + "/object.jpg.part";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(destination, std::ios::binary | std::ios::trunc) << "a good copy";
        std::ofstream(temporary, std::ios::binary | std::ios::trunc) << kept;
        peer_.answerNextWith(cloud_test::s3Error(416, "InvalidRange", "The requested range is not satisfiable")
                                 .header("Content-Range", c.contentRange));
        auto get = HttpS3ObjectRequest::requestWithBucket("bucket", "object.jpg");
        get->setDownloadDestinationPath(destination);
        get->setTemporaryFileDownloadPath(temporary);
        get->setAllowResumeForFileDownloads(true);
        platform::ErrorRef error = run(get);
        EXPECT_EQ(peer_.server().requests().back().header("Range"), "bytes=4096-");
        EXPECT_EQ(error == nullptr, c.completes) << (error ? error->localizedDescription() : "");
        EXPECT_TRUE(readFile(destination) == (c.completes ? kept : "a good copy"));
        EXPECT_EQ(platform::FileUtil::fileExists(temporary), !c.completes);
    }
}

TEST_F(S3Peer, ListingsApplyPrefixMarkerDelimiterAndMaxKeys) {
    peer_.addBucket("b");
    for (const char* key : {"photos/2006/February/sample2.jpg", "photos/2006/February/sample3.jpg",
                            "photos/2006/January/sample.jpg", "photos/2006/index.html", "a+b&c=d/x", "a b", "top.txt"})
        peer_.putObject("b", key, std::string(key).substr(0, 5));

    struct Case {
        const char* name;
        std::optional<std::string> prefix, marker, delimiter;
        int32_t maxKeys;
        std::vector<std::string> keys, commonPrefixes;
        bool truncated;
    };
    const Case cases[] = {
        {"delimited",
         "photos/2006/",
         std::nullopt,
         "/",
         0,
         {"photos/2006/index.html"},
         {"photos/2006/February/", "photos/2006/January/"},
         false},
        {"prefix with + & =", "a+b&c=d", std::nullopt, std::nullopt, 0, {"a+b&c=d/x"}, {}, false},
        {"marker",
         std::nullopt,
         "photos/2006/January/sample.jpg",
         std::nullopt,
         0,
         {"photos/2006/index.html", "top.txt"},
         {},
         false},
        {"max-keys", std::nullopt, std::nullopt, std::nullopt, 2, {"a b", "a+b&c=d/x"}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = HttpS3BucketRequest::requestWithBucket("b");
        r->setPrefix(c.prefix);
        r->setMarker(c.marker);
        r->setDelimiter(c.delimiter);
        r->setMaxResultCount(c.maxKeys);
        ASSERT_EQ(run(r), nullptr);
        std::vector<std::string> keys;
        for (const auto& o : r->objects()) keys.push_back(o->key);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(r->commonPrefixes(), c.commonPrefixes);
        EXPECT_EQ(r->isTruncated(), c.truncated);
    }

    auto all = HttpS3BucketRequest::requestWithBucket("b");
    all->setPrefix(std::string("top"));
    ASSERT_EQ(run(all), nullptr);
    ASSERT_EQ(all->objects().size(), 1u);
    const cloud::HttpS3BucketObject& o = *all->objects()[0];
    EXPECT_EQ(o.bucket, "b");
    EXPECT_EQ(o.size, 5u);
    EXPECT_EQ(o.lastModified, 1255369830.0);  // 2009-10-12T17:50:30.000Z
    EXPECT_EQ(o.ownerName, "mtd@amazon.com");
    EXPECT_EQ(o.ETag.size(), 34u);
}

TEST_F(S3Peer, RequestTimeoutRestartsOnceOnANewConnection) {
    peer_.addBucket("b");
    const std::string body = patternBytes(64 * 1024);
    const std::string file = writeFile("t.bin", body);

    // A put whose first answer is "RequestTimeout" is sent again, body and all.
    peer_.failNextWithRequestTimeout(1);
    platform::ErrorRef putError = run(HttpS3ObjectRequest::PUTRequestForFile(file, "b", "k"));
    ASSERT_EQ(putError, nullptr) << putError->description() << " requests " << peer_.server().requestCount();
    EXPECT_EQ(peer_.object("b", "k"), body);
    auto log = peer_.server().requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].connection, log[1].connection);
    EXPECT_EQ(log[1].body, body);

    // Asynchronously too: one completion, after the second answer.
    peer_.failNextWithRequestTimeout(1);
    auto get = HttpS3ObjectRequest::requestWithBucket("b", "k");
    get->setRequestScheme("http");
    std::atomic<int> finished{0}, failed{0};
    get->setCompletionBlock([&] { ++finished; });
    get->setFailedBlock([&] { ++failed; });
    get->startAsynchronous();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return finished + failed > 0; }));
    tvapp::test::pumpPending();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(get->responseData(), body);

    // A second "RequestTimeout" fails.
    peer_.failNextWithRequestTimeout(2);
    auto again = HttpS3ObjectRequest::requestWithBucket("b", "k");
    platform::ErrorRef error = run(again);
    ASSERT_TRUE(error);
    EXPECT_EQ(errorCode(error), "RequestTimeout");
    EXPECT_EQ(error->code(), cloud::kStoreErrorCode);
}

TEST_F(S3Peer, RefusedRequestsFailWithTheStoresError) {
    peer_.addBucket("b");
    struct Case {
        const char* name;
        TestResponse reply;
        long code;
        std::string description;
        std::string s3Code;
    };
    const Case cases[] = {
        {"XML error with charset",
         cloud_test::s3Error(403, "AccessDenied", "Access Denied", "application/xml; charset=utf-8"), 2,
         "Access Denied", "AccessDenied"},
        {"HTML 500 page", TestResponse::text("<html><body>Internal error</body></html>", 500, "text/html"), 2,
         "S3 request failed with HTTP status 500", ""},
        {"bare 404", TestResponse::text("", 404, "text/plain"), 2, "S3 request failed with HTTP status 404", ""},
        {"malformed listing", TestResponse::text("<ListBucketResult><Contents>", 200, "application/xml"), 1,
         "Parsing the resposnse failed", ""},
        {"error inside a 200", cloud_test::s3Error(200, "InternalError", "We encountered an internal error."), 2,
         "We encountered an internal error.", "InternalError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer_.answerNextWith(c.reply);
        auto r = HttpS3BucketRequest::requestWithBucket("b");
        platform::ErrorRef error = run(r);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "HttpRequestErrorDomain");
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->localizedDescription(), c.description);
        if (!c.s3Code.empty()) {
            EXPECT_EQ(errorCode(error), c.s3Code);
        }
    }

    // A wrong secret: the peer's own check refuses it.
    auto wrong = HttpS3BucketRequest::requestWithBucket("b");
    wrong->setSecretAccessKey(platform::Secret("not the secret"));
    platform::ErrorRef error = run(wrong);
    ASSERT_TRUE(error);
    EXPECT_EQ(errorCode(error), "SignatureDoesNotMatch");
}

TEST_F(S3Peer, AHeadCopyOfAPutIsSignedAsItIsSent) {
    peer_.addBucket("b");
    peer_.putObject("b", "k.jpg", "bytes", "image/jpeg");
    auto put = HttpS3ObjectRequest::PUTRequestForData("new bytes", "b", "k.jpg");
    put->setMimeType(std::string("image/jpeg"));
    put->setRequestScheme("http");
    put->buildRequestHeaders();
    auto head = std::dynamic_pointer_cast<HttpS3ObjectRequest>(put->HEADRequest());
    ASSERT_TRUE(head);
    EXPECT_EQ(run(head), nullptr);
    EXPECT_EQ(head->responseStatusCode(), 200);
}

TEST_F(S3Peer, AnXmlObjectIsTheCallersDataNotADocument) {
    peer_.addBucket("b");
    const std::string xml = "<Error><Code>RequestTimeout</Code><Message>stored text</Message></Error>";
    peer_.putObject("b", "note.xml", xml, "application/xml");
    auto get = HttpS3ObjectRequest::requestWithBucket("b", "note.xml");
    ASSERT_EQ(run(get), nullptr);
    EXPECT_EQ(get->responseData(), xml);
    EXPECT_EQ(peer_.server().requestCount(), 1u);
}

}  // namespace
