/*
 * Answers S3 requests from memory for tests, behind an HttpTestServer whose handler is `handle`.
 * Each request first takes any armed fault (pending RequestTimeout answers, then a one-shot
 * reply), then the bucket is read from the Host header and the signature is checked. The request
 * is then sent to the service, bucket or object handler. The bucket map, the fault state and the
 * last string to sign are shared between the handler and the test-facing methods, and each of them
 * takes `mutex_`. `handle` drops the lock before calling `checkSignature` and the handlers because
 * they lock it again, and a `std::mutex` cannot be locked twice by one thread.
 */
#include "tests/src/cloud/S3TestPeer.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "tests/src/cloud/PeerText.h"

namespace cloud_test {

using tvapp::test::HttpTestServer;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

namespace {

// A host name ending in this suffix names a bucket by what comes before it, so "pics.localhost"
// addresses bucket "pics".
constexpr const char* kHostSuffix = ".localhost";
// The query items that name a sub-resource and so enter the signed resource.
const std::set<std::string> kSubResources = {"acl", "location", "logging", "torrent", "versioning"};

// Lower-cases ASCII letters; each char goes through unsigned char because passing a negative char
// to std::tolower is undefined.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Strips spaces and tabs at both ends; an empty or all-blank string gives "" because
// find_first_not_of then returns npos.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    size_t e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The buffer holds 4 output characters per 3 input bytes rounded up, plus 1 for the NUL
// EVP_EncodeBlock writes; resizing to the returned count drops it. For 20 bytes: 4*7+1 = 29 bytes
// allocated, 28 kept.
std::string base64(const unsigned char* bytes, size_t length) {
    std::string out(4 * ((length + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(length));
    out.resize(static_cast<size_t>(n));
    return out;
}

// Signature version 2 value: HMAC-SHA1 of the string to sign under the secret, then Base64, so the
// 20-byte MAC becomes 28 characters.
std::string signature(const std::string& secret, const std::string& stringToSign) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(stringToSign.data()), stringToSign.size(), mac, &length);
    return base64(mac, length);
}

// Lower-case hex of the MD5 digest, high nibble first: 16 bytes give 32 characters, and a byte
// 0xa3 gives "a3".
std::string md5Hex(const std::string& body) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(body.data(), body.size(), digest, &length, EVP_md5(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

TestResponse xmlReply(int status, std::string body) {
    TestResponse r = TestResponse::text(std::move(body), status, "application/xml");
    return r;
}

}  // namespace

// The code is inserted as given and only the message is escaped, so callers pass codes that need
// no escaping. RequestId is fixed.
TestResponse s3Error(int status, const std::string& code, const std::string& message, const std::string& contentType) {
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code><Message>" +
                       xmlEscape(message) + "</Message><RequestId>4442587FB7D0A2F9</RequestId></Error>";
    return TestResponse::text(std::move(body), status, contentType);
}

// The handler captures this, so every request the server takes is routed through this peer's
// `handle`.
S3TestPeer::S3TestPeer(HttpTestServer::Options options) : server_(options) {
    server_.setHandler([this](const TestRequest& request) { return handle(request); });
}

// Bucket requests use "<bucket>.localhost:PORT" instead, which `handle` tells apart by the suffix.
std::string S3TestPeer::host() const { return "localhost:" + std::to_string(server_.port()); }

// operator[] creates an empty bucket if none exists and leaves an existing one and its objects
// untouched.
void S3TestPeer::addBucket(const std::string& bucket) {
    std::lock_guard<std::mutex> lock(mutex_);
    buckets_[bucket];
}

void S3TestPeer::putObject(const std::string& bucket, const std::string& key, std::string body,
                           std::string contentType) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The ETag has the same quoted MD5 form as a PUT through `handleObject`, so seeded and
    // uploaded objects list alike. A missing bucket is created and an existing key is replaced.
    std::string etag = "\"" + md5Hex(body) + "\"";
    buckets_[bucket][key] = Object{std::move(body), std::move(contentType), std::move(etag)};
}

// Gives nullopt when either the bucket or the key is absent, otherwise the stored body.
std::optional<std::string> S3TestPeer::object(const std::string& bucket, const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto b = buckets_.find(bucket);
    if (b == buckets_.end()) return std::nullopt;
    auto o = b->second.find(key);
    if (o == b->second.end()) return std::nullopt;
    return o->second.body;
}

std::optional<std::string> S3TestPeer::contentType(const std::string& bucket, const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto b = buckets_.find(bucket);
    if (b == buckets_.end() || !b->second.count(key)) return std::nullopt;
    return b->second.at(key).contentType;
}

// Replaces any pending count rather than adding to it; zero or a negative count arms nothing.
void S3TestPeer::failNextWithRequestTimeout(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    requestTimeouts_ = count;
}

// Replaces a reply that has not yet been sent. Pending timeouts are answered before it.
void S3TestPeer::answerNextWith(TestResponse response) {
    std::lock_guard<std::mutex> lock(mutex_);
    nextReply_ = std::move(response);
}

std::string S3TestPeer::lastStringToSign() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastStringToSign_;
}

// Faults come first, then host routing, then the signature, then the handler for the target.
TestResponse S3TestPeer::handle(const TestRequest& request) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Timeouts are checked before the armed reply, so with both armed the reply waits until
        // the count runs out. Neither path records a string to sign.
        if (requestTimeouts_ > 0) {
            --requestTimeouts_;
            return s3Error(400, "RequestTimeout",
                           "Your socket connection to the server was not read from or written to within the "
                           "timeout period.");
        }
        if (nextReply_) {
            // The reply is moved out and the optional reset, so it is sent exactly once.
            TestResponse reply = std::move(*nextReply_);
            nextReply_.reset();
            return reply;
        }
    }
    // A missing Host becomes "", which is neither a bucket host nor "localhost" and so answers
    // InvalidHost.
    const std::string hostHeader = lower(request.header("Host").value_or(""));
    // Drops the port: "pics.localhost:8080" gives "pics.localhost". Without a ':', find returns
    // npos and the whole name is kept.
    const std::string hostName = hostHeader.substr(0, hostHeader.find(':'));
    std::optional<std::string> bucket;
    // The name must be strictly longer than the suffix: "pics.localhost" (14 characters) minus 10
    // gives "pics". A bare ".localhost" is not a bucket and is refused below. Bucket names come
    // out lower-cased.
    if (hostName.size() > std::string(kHostSuffix).size() &&
        hostName.compare(hostName.size() - std::string(kHostSuffix).size(), std::string::npos, kHostSuffix) == 0)
        bucket = hostName.substr(0, hostName.size() - std::string(kHostSuffix).size());
    else if (hostName != "localhost") return s3Error(400, "InvalidHost", "Unknown host " + hostName);

    // The signature is checked before any routing, so a refused request never reads or changes a
    // bucket.
    if (auto refused = checkSignature(request, bucket)) return *refused;
    // With no bucket in the host, the bucket list is answered whatever the method or path.
    if (!bucket) return handleService();
    const std::string path = rawPath(request);
    // An empty path or "/" targets the bucket itself. Otherwise the key is the path after its
    // leading slash, passed through percentDecode, while the signed resource keeps the path as
    // sent.
    if (path == "/" || path.empty()) return handleBucket(request, *bucket);
    return handleObject(request, *bucket, percentDecode(path.substr(1), false));
}

// Gives nullopt when the request is accepted, or the 403 reply to send.
std::optional<TestResponse> S3TestPeer::checkSignature(const TestRequest& request,
                                                       const std::optional<std::string>& bucket) {
    const std::string authorization = request.header("Authorization").value_or("");
    const std::string prefix = std::string("AWS ") + kAccessKey + ":";
    // The header must start with "AWS <kAccessKey>:" (rfind at 0 is a starts-with test). Anything
    // else is refused before a string to sign is built or recorded.
    if (authorization.rfind(prefix, 0) != 0) return s3Error(403, "InvalidAccessKeyId", "Unknown access key.");

    // CanonicalizedAmzHeaders: x-amz-* names lower-cased, sorted, "name:value\n".
    std::map<std::string, std::string> amz;
    for (const auto& [name, value] : request.headers) {
        const std::string n = lower(name);
        // Repeated x-amz- headers are joined with commas in arrival order after trimming: " 1" and
        // "2" under X-Amz-Meta-A give "x-amz-meta-a:1,2".
        if (n.rfind("x-amz-", 0) == 0) amz[n] = amz.count(n) ? amz[n] + "," + trim(value) : trim(value);
    }
    std::string amzText;
    // The map iterates in name order, which gives the sorted form.
    for (const auto& [name, value] : amz) amzText += name + ":" + value + "\n";

    // CanonicalizedResource: "/bucket" + the path as sent + the sub-resources, sorted.
    std::string resource = (bucket ? "/" + *bucket : std::string()) + rawPath(request);
    // Only names in kSubResources enter the resource; a bare item stays a bare name.
    // "?acl&prefix=a" on bucket "b" path "/" gives "/b/?acl", since prefix is not a sub-resource.
    std::vector<std::string> subs;
    std::string query = request.query();
    for (const auto& [name, value] : parseQuery(query, true))
        if (kSubResources.count(name)) subs.push_back(value.empty() ? name : name + "=" + value);
    // The first sub-resource follows "?" and later ones follow "&".
    for (size_t i = 0; i < subs.size(); ++i) resource += (i == 0 ? "?" : "&") + subs[i];

    // Method, Content-MD5, Content-Type and Date each end with a newline, and an absent header
    // leaves an empty line. A plain GET signs "GET\n\n\n<date>\n/b/".
    const std::string stringToSign = request.method + "\n" + request.header("Content-MD5").value_or("") + "\n" +
                                     request.header("Content-Type").value_or("") + "\n" +
                                     request.header("Date").value_or("") + "\n" + amzText + resource;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the comparison, so a test can read what was signed even when the
        // signature is refused.
        lastStringToSign_ = stringToSign;
    }
    // An exact string comparison of the Base64 value after the prefix with the one computed from
    // kSecretKey.
    if (authorization.substr(prefix.size()) != signature(kSecretKey, stringToSign))
        return s3Error(403, "SignatureDoesNotMatch",
                       "The request signature we calculated does not match the signature you provided.");
    return std::nullopt;
}

// Lists every bucket in name order (the map's order) with a fixed owner and creation date. It is
// const but locks the mutable mutex.
TestResponse S3TestPeer::handleService() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListAllMyBucketsResult>"
        "<Owner><ID>bcaf1ffd86f41161ca5fb16fd081034f</ID><DisplayName>webfile</DisplayName></Owner><Buckets>";
    for (const auto& [name, contents] : buckets_)
        body += "<Bucket><Name>" + xmlEscape(name) +
                "</Name><CreationDate>2006-02-03T16:45:09.000Z</CreationDate></Bucket>";
    body += "</Buckets></ListAllMyBucketsResult>";
    return xmlReply(200, body);
}

TestResponse S3TestPeer::handleBucket(const TestRequest& request, const std::string& bucket) {
    std::lock_guard<std::mutex> lock(mutex_);
    // PUT creates the bucket, or keeps an existing one with its objects, and answers 200 with no
    // body.
    if (request.method == "PUT") {
        buckets_[bucket];
        return TestResponse::text("", 200);
    }
    auto b = buckets_.find(bucket);
    if (b == buckets_.end()) return s3Error(404, "NoSuchBucket", "The specified bucket does not exist");
    if (request.method == "DELETE") {
        // Only an empty bucket is deleted (204); one holding any object answers 409.
        if (!b->second.empty()) return s3Error(409, "BucketNotEmpty", "The bucket you tried to delete is not empty");
        buckets_.erase(b);
        return TestResponse::text("", 204);
    }
    // Every other method lists the bucket. The lock is still held, and `listBucket` does not lock,
    // so it must only be called under `mutex_`.
    return listBucket(b->second, bucket, parseQuery(request.query(), true));
}

TestResponse S3TestPeer::listBucket(const Bucket& contents, const std::string& bucket,
                                    const std::map<std::string, std::string>& query) const {
    auto item = [&](const char* name) -> std::optional<std::string> {
        auto i = query.find(name);
        return i == query.end() ? std::nullopt : std::optional<std::string>(i->second);
    };
    const std::string prefix = item("prefix").value_or("");
    const std::string marker = item("marker").value_or("");
    const std::string delimiter = item("delimiter").value_or("");
    // Defaults to 1000. A value std::stoul cannot parse throws from inside the handler.
    const size_t maxKeys = item("max-keys") ? std::stoul(*item("max-keys")) : 1000;

    std::string entries, prefixes;
    std::set<std::string> seenPrefixes;
    size_t count = 0;
    bool truncated = false;
    // upper_bound starts strictly after the marker, so a marker naming a key leaves that key out.
    for (auto it = contents.upper_bound(marker); it != contents.end(); ++it) {
        const std::string& key = it->first;
        if (key.rfind(prefix, 0) != 0) continue;
        std::optional<std::string> common;
        if (!delimiter.empty()) {
            // The delimiter is searched for only after the prefix: prefix "photos/", delimiter "/"
            // and key "photos/2025/c.jpg" roll up as "photos/2025/".
            size_t d = key.find(delimiter, prefix.size());
            if (d != std::string::npos) common = key.substr(0, d + delimiter.size());
        }
        // Later keys under an already listed common prefix are skipped and use none of the
        // max-keys budget.
        if (common && seenPrefixes.count(*common)) continue;
        // Keys and common prefixes share one count. One more matching entry after max-keys sets
        // IsTruncated, so with max-keys 1 and two keys under the prefix, only the first is listed
        // and the listing is marked truncated.
        if (count == maxKeys) {
            truncated = true;
            break;
        }
        ++count;
        if (common) {
            seenPrefixes.insert(*common);
            prefixes += "<CommonPrefixes><Prefix>" + xmlEscape(*common) + "</Prefix></CommonPrefixes>";
            continue;
        }
        entries += "<Contents><Key>" + xmlEscape(key) +
                   "</Key><LastModified>2009-10-12T17:50:30.000Z</LastModified><ETag>" + xmlEscape(it->second.etag) +
                   "</ETag><Size>" + std::to_string(it->second.body.size()) +
                   "</Size><Owner><ID>75aa57f09aa0c8caeab4f8c24e99d10f8e7faeebf76c078efc7c6caea54ba06a</ID>"
                   "<DisplayName>mtd@amazon.com</DisplayName></Owner><StorageClass>STANDARD</StorageClass></Contents>";
    }
    std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListBucketResult "
        "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
        "<Name>" +
        xmlEscape(bucket) + "</Name><Prefix>" + xmlEscape(prefix) + "</Prefix><Marker>" + xmlEscape(marker) +
        "</Marker><MaxKeys>" + std::to_string(maxKeys) + "</MaxKeys>";
    if (!delimiter.empty()) body += "<Delimiter>" + xmlEscape(delimiter) + "</Delimiter>";
    // All keys come before all common prefixes, whatever their relative key order.
    body += std::string("<IsTruncated>") + (truncated ? "true" : "false") + "</IsTruncated>" + entries + prefixes +
            "</ListBucketResult>";
    return xmlReply(200, body);
}

TestResponse S3TestPeer::handleObject(const TestRequest& request, const std::string& bucket, const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto b = buckets_.find(bucket);
    if (b == buckets_.end()) return s3Error(404, "NoSuchBucket", "The specified bucket does not exist");
    Bucket& contents = b->second;
    if (request.method == "PUT") {
        // A copy: the source is "bucket/key" with an optional leading slash, percent-decoded and
        // split at the first slash after it. "/src/dir/a b" gives bucket "src" and key "dir/a b".
        if (std::optional<std::string> source = request.header("x-amz-copy-source")) {
            const std::string decoded = percentDecode(*source, false);
            const size_t slash = decoded.find('/', decoded[0] == '/' ? 1 : 0);
            const std::string sourceBucket = decoded.substr(decoded[0] == '/' ? 1 : 0, slash - (decoded[0] == '/'));
            const std::string sourceKey = decoded.substr(slash + 1);
            auto sb = buckets_.find(sourceBucket);
            if (sb == buckets_.end() || !sb->second.count(sourceKey))
                return s3Error(404, "NoSuchKey", "The specified key does not exist.");
            // The whole stored Object is copied, including its content type and ETag; the
            // request's Content-Type is not used.
            contents[key] = sb->second.at(sourceKey);
            return xmlReply(200,
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CopyObjectResult><LastModified>"
                            "2009-10-28T22:32:00.000Z</LastModified><ETag>" +
                                xmlEscape(contents[key].etag) + "</ETag></CopyObjectResult>");
        }
        // A missing Content-Type is stored as "". The ETag is the quoted MD5 of the body and is
        // also returned in the reply's ETag header.
        Object o{request.body, request.header("Content-Type").value_or(""), "\"" + md5Hex(request.body) + "\""};
        contents[key] = o;
        TestResponse r = TestResponse::text("", 200);
        r.header("ETag", o.etag);
        return r;
    }
    auto o = contents.find(key);
    if (o == contents.end()) {
        // A HEAD for a missing key gets 404 with an empty body; other methods get the NoSuchKey
        // document.
        if (request.method == "HEAD") return TestResponse::text("", 404, "application/xml");
        return s3Error(404, "NoSuchKey", "The specified key does not exist.");
    }
    if (request.method == "DELETE") {
        contents.erase(o);
        return TestResponse::text("", 204);
    }
    // GET and any other method not handled above return the body. HEAD returns an empty body, but
    // contentLength is set to the stored size so the reply still reports the object's length.
    TestResponse r =
        TestResponse::text(request.method == "HEAD" ? std::string() : o->second.body, 200, o->second.contentType);
    r.header("ETag", o->second.etag);
    if (request.method == "HEAD") r.contentLength = o->second.body.size();
    return r;
}

}  // namespace cloud_test
