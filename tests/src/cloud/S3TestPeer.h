#pragma once
// A loopback S3 peer for the S3 request tests, on HttpTestServer. It routes by Host
// ("<bucket>.localhost:PORT" for a bucket, "localhost:PORT" for the service), checks each
// request's signature by rebuilding the string to sign from what it received, as the service's
// description of signature version 2 says (its own HMAC-SHA1 and Base64 through OpenSSL),
// keeps buckets and objects in memory, and lists keys with prefix, marker, delimiter and
// max-keys. Faults on demand: the next requests answer "RequestTimeout", or a given reply.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/HttpTestServer.h"

namespace cloud_test {

class S3TestPeer {
public:
    static constexpr const char* kAccessKey = "AKIAPEERTEST";
    static constexpr const char* kSecretKey = "peer/secret+key";

    explicit S3TestPeer(tvapp::test::HttpTestServer::Options options = {});

    // "localhost:PORT": the service host the requests are pointed at.
    std::string host() const;
    tvapp::test::HttpTestServer& server() { return server_; }

    void addBucket(const std::string& bucket);
    void putObject(const std::string& bucket, const std::string& key, std::string body,
                   std::string contentType = "application/octet-stream");
    std::optional<std::string> object(const std::string& bucket, const std::string& key) const;
    std::optional<std::string> contentType(const std::string& bucket, const std::string& key) const;

    // The next `count` requests answer 400 "RequestTimeout" (before their signature is checked).
    void failNextWithRequestTimeout(int count);
    // The next request answers this reply.
    void answerNextWith(tvapp::test::TestResponse response);

    // What was rebuilt and signed for the last request that carried a signature.
    std::string lastStringToSign() const;

private:
    struct Object {
        std::string body;
        std::string contentType;
        std::string etag;
    };
    using Bucket = std::map<std::string, Object>;

    tvapp::test::TestResponse handle(const tvapp::test::TestRequest& request);
    tvapp::test::TestResponse handleService() const;
    tvapp::test::TestResponse handleBucket(const tvapp::test::TestRequest& request, const std::string& bucket);
    tvapp::test::TestResponse handleObject(const tvapp::test::TestRequest& request, const std::string& bucket,
                                           const std::string& key);
    tvapp::test::TestResponse listBucket(const Bucket& contents, const std::string& bucket,
                                         const std::map<std::string, std::string>& query) const;
    std::optional<tvapp::test::TestResponse> checkSignature(const tvapp::test::TestRequest& request,
                                                            const std::optional<std::string>& bucket);

    tvapp::test::HttpTestServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, Bucket> buckets_;
    int requestTimeouts_ = 0;
    std::optional<tvapp::test::TestResponse> nextReply_;
    std::string lastStringToSign_;
};

// An S3 error document reply.
tvapp::test::TestResponse s3Error(int status, const std::string& code, const std::string& message,
                                  const std::string& contentType = "application/xml");

}  // namespace cloud_test
