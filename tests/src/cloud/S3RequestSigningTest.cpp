// S3 requests built and signed without sending: the service's published signature examples
// through the request classes, the key path and query escapes, and the request date.
#include <gtest/gtest.h>

#include "platform/foundation/Secret.h"
#include "src/cloud/CloudDates.h"
#include "src/cloud/HttpS3BucketRequest.h"
#include "src/cloud/HttpS3ObjectRequest.h"
#include "src/cloud/HttpS3ServiceRequest.h"

namespace {

using cloud::HttpS3BucketRequest;
using cloud::HttpS3ObjectRequest;
using cloud::HttpS3Request;

// The service's example account.
constexpr const char* kExampleAccessKey = "AKIAIOSFODNN7EXAMPLE";
constexpr const char* kExampleSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";

std::string header(const HttpS3Request& r, const char* name) {
    platform::Value v = r.requestHeaders() ? r.requestHeaders()->get(name) : platform::Value();
    return v.isString() ? v.str() : std::string();
}

class S3Signing : public ::testing::Test {
protected:
    void SetUp() override { HttpS3Request::resetForTesting(); }
    void TearDown() override { HttpS3Request::resetForTesting(); }

    // Signs as the example account at the example's date, against the example's host.
    static void prepare(HttpS3Request& r, const char* date) {
        r.setAccessKey(std::string(kExampleAccessKey));
        r.setSecretAccessKey(platform::Secret(kExampleSecret));
        r.setDateString(std::string(date));
        r.buildRequestHeaders();
    }
};

TEST_F(S3Signing, PublishedExamplesSignAsTheServiceSays) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<HttpS3ObjectRequest>()> make;
        const char* date;
        const char* signature;
    };
    const Case cases[] = {
        {"GET", [] { return HttpS3ObjectRequest::requestWithBucket("johnsmith", "photos/puppy.jpg"); },
         "Tue, 27 Mar 2007 19:36:42 +0000", "bWq2s1WEIj+Ydj0vQ697zp+IXMU="},
        {"PUT",
         [] {
             auto r = HttpS3ObjectRequest::PUTRequestForData("jpeg bytes", "johnsmith", "photos/puppy.jpg");
             r->setMimeType(std::string("image/jpeg"));
             return r;
         },
         "Tue, 27 Mar 2007 21:15:45 +0000", "MyyxeRY7whkBe+bq8fHCL/2kKUg="},
        {"two x-amz headers",
         [] {
             auto r = HttpS3ObjectRequest::PUTRequestForData("jpeg bytes", "johnsmith", "photos/puppy.jpg");
             r->setMimeType(std::string("image/jpeg"));
             // Set in the order opposite to their names: signed as "x-amz-acl", "x-amz-storage-class".
             r->setStorageClass(std::string("REDUCED_REDUNDANCY"));
             r->setAccessPolicy(std::string("public-read"));
             return r;
         },
         "Tue, 27 Mar 2007 21:15:45 +0000", "eQ2p28zDxcLb0TUPXV/S1f4dq+4="},
        {"copy",
         [] {
             return HttpS3ObjectRequest::COPYRequestFromBucket("srcbucket", "a b.jpg", "johnsmith", "photos/puppy.jpg");
         },
         "Tue, 27 Mar 2007 21:15:45 +0000", "bA8n/mAAwLGYhjJDfrlFWmjJV40="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = c.make();
        prepare(*r, c.date);
        EXPECT_EQ(header(*r, "Authorization"), std::string("AWS ") + kExampleAccessKey + ":" + c.signature);
        EXPECT_EQ(header(*r, "Date"), c.date);
    }
}

TEST_F(S3Signing, CopySourceIsTheBucketAndTheEscapedKeyPath) {
    auto r = HttpS3ObjectRequest::COPYRequestFromBucket("srcbucket", "a b.jpg", "johnsmith", "photos/puppy.jpg");
    prepare(*r, "Tue, 27 Mar 2007 21:15:45 +0000");
    EXPECT_EQ(header(*r, "x-amz-copy-source"), "srcbucket/a%20b.jpg");
    // A copy sends no body, so no content type enters its signature.
    EXPECT_EQ(header(*r, "Content-Type"), "");
}

TEST_F(S3Signing, KeyReachesUrlAndResourceAsAnEscapedPath) {
    HttpS3Request::setS3Host("s3.example.test");
    auto r = HttpS3ObjectRequest::requestWithBucket("photos", "my photo/a b.jpg");
    prepare(*r, "Wed, 7 Mar 2007 10:00:00 +0000");
    ASSERT_TRUE(r->url());
    EXPECT_EQ(r->url()->absoluteString(), "https://photos.s3.example.test/my%20photo/a%20b.jpg");
    EXPECT_EQ(r->stringToSignForTesting(), "GET\n\n\nWed, 7 Mar 2007 10:00:00 +0000\n/photos/my%20photo/a%20b.jpg");
}

TEST_F(S3Signing, KeyPathEscapesEverythingButUnreservedLettersAndSlashes) {
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "/"},
        {"", "/"},
        {"/already/rooted", "/already/rooted"},
        {"a:b?c#d[e]f@g!h$i&j'k(l)m*n+o,p;q=r\"s<t>u%v{w}x|y\\z^~`",
         "/a%3Ab%3Fc%23d%5Be%5Df%40g%21h%24i%26j%27k%28l%29m%2An%2Bo%2Cp%3Bq%3Dr%22s%3Ct%3Eu%25v%7Bw%7Dx%7Cy%5Cz%5E%7E%"
         "60"},
        {"caf\xC3\xA9-1_2.txt", "/caf%C3%A9-1_2.txt"},
    };
    for (const auto& [key, path] : cases) {
        SCOPED_TRACE(key.value_or("(none)"));
        EXPECT_EQ(HttpS3Request::stringByURLEncodingForS3Path(key), path);
    }
}

TEST_F(S3Signing, BucketListingQueryItems) {
    HttpS3Request::setS3Host("s3.example.test");
    struct Case {
        const char* name;
        std::optional<std::string> subResource, prefix, marker, delimiter;
        int32_t maxKeys;
        const char* url;
    };
    const Case cases[] = {
        {"nothing set", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, "https://b.s3.example.test/"},
        {"prefix whole", std::nullopt, "a+b&c=d", std::nullopt, std::nullopt, 0,
         "https://b.s3.example.test/?prefix=a%2Bb%26c%3Dd"},
        {"all, in order", std::nullopt, "p/", "p/k 1", "/", 40000,
         "https://b.s3.example.test/?prefix=p%2F&marker=p%2Fk%201&delimiter=%2F&max-keys=40000"},
        {"max-keys 0 sends none", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0,
         "https://b.s3.example.test/"},
        {"negative max-keys sends none", std::nullopt, std::nullopt, std::nullopt, std::nullopt, -5,
         "https://b.s3.example.test/"},
        {"after a sub-resource", "acl", "x", std::nullopt, std::nullopt, 1,
         "https://b.s3.example.test/?acl&prefix=x&max-keys=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = c.subResource ? HttpS3BucketRequest::requestWithBucket("b", *c.subResource)
                               : HttpS3BucketRequest::requestWithBucket("b");
        r->setPrefix(c.prefix);
        r->setMarker(c.marker);
        r->setDelimiter(c.delimiter);
        r->setMaxResultCount(c.maxKeys);
        prepare(*r, "Wed, 7 Mar 2007 10:00:00 +0000");
        ASSERT_TRUE(r->url());
        EXPECT_EQ(r->url()->absoluteString(), c.url);
        // Query items are not part of the signed resource; a sub-resource is.
        EXPECT_EQ(r->stringToSignForTesting(), std::string("GET\n\n\nWed, 7 Mar 2007 10:00:00 +0000\n/b/") +
                                                   (c.subResource ? "?" + *c.subResource : ""));
    }
}

TEST_F(S3Signing, RequestsTakeTheSharedKeysAndHttpsByDefault) {
    HttpS3Request::setSharedAccessKey(std::string(kExampleAccessKey));
    HttpS3Request::setSharedSecretAccessKey(platform::Secret(kExampleSecret));
    auto r = HttpS3ObjectRequest::requestWithBucket("johnsmith", "photos/puppy.jpg");
    r->setDateString(std::string("Tue, 27 Mar 2007 19:36:42 +0000"));
    r->buildRequestHeaders();
    EXPECT_EQ(header(*r, "Authorization"), std::string("AWS ") + kExampleAccessKey + ":bWq2s1WEIj+Ydj0vQ697zp+IXMU=");
    EXPECT_EQ(r->url()->absoluteString(), "https://johnsmith.s3.amazonaws.com/photos/puppy.jpg");
}

TEST_F(S3Signing, CopiesAndHeadRequestsKeepClassAndFields) {
    auto r = HttpS3ObjectRequest::requestWithBucket("johnsmith", "photos/puppy.jpg");
    r->setAccessKey(std::string(kExampleAccessKey));
    r->setSecretAccessKey(platform::Secret(kExampleSecret));
    r->setRequestScheme("http");
    auto copy = std::dynamic_pointer_cast<HttpS3ObjectRequest>(r->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->bucket(), "johnsmith");
    EXPECT_EQ(copy->key(), "photos/puppy.jpg");
    EXPECT_EQ(copy->requestScheme(), "http");
    auto head = std::dynamic_pointer_cast<HttpS3ObjectRequest>(r->HEADRequest());
    ASSERT_TRUE(head);
    EXPECT_EQ(head->requestMethod(), "HEAD");
    EXPECT_EQ(head->accessKey(), kExampleAccessKey);
    EXPECT_EQ(head->key(), "photos/puppy.jpg");
}

TEST_F(S3Signing, RequestDateIsPosixUtcWithTheDayUnpadded) {
    // 2007-03-07 19:36:42 UTC, and the same instant read under another zone and locale.
    EXPECT_EQ(cloud::formatS3RequestDate(1173296202), "Wed, 7 Mar 2007 19:36:42 +0000");
    EXPECT_EQ(cloud::formatS3RequestDate(1175024202), "Tue, 27 Mar 2007 19:36:42 +0000");
}

}  // namespace
