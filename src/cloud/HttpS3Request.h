#pragma once
// HttpS3Request: the base of the S3 requests. Each request builds its URL from its fields when
// it starts (unless one was set), signs itself (signature version 2: HMAC-SHA1 over the method,
// content type, date, the x-amz headers in lower-cased order and the resource, sent as
// "Authorization: AWS <access key>:<signature>") and reads S3's XML replies.
//
// A reply whose media type is application/xml is read: an error document fails the request
// with its "Message" (domain "HttpRequestErrorDomain", code 2, the S3 code under
// kS3ErrorCodeKey), except "RequestTimeout", which sends the same request once more on a new
// connection. A 4xx or 5xx reply fails in any case. A reply that is not well-formed XML fails
// with code 1. A download goes to a temporary file put in place only for a success (or a
// resume the store confirms whole); the error document is read from the reply alone.
//
// Keys not set on a request are taken, when it is signed, from the class-wide shared keys; the
// class-wide values are read and written under one lock. The secret key is a Secret, and the
// Authorization header is never logged. Fields are set before the request starts; results are
// read once it has finished.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Secret.h"
#include "platform/foundation/XmlReader.h"
#include "src/common/http/HttpRequest.h"

namespace cloud {

class HttpS3Request;
using HttpS3RequestRef = std::shared_ptr<HttpS3Request>;

// The user-info key of an S3 error's code ("SignatureDoesNotMatch", "NoSuchKey", ...).
inline constexpr const char* kS3ErrorCodeKey = "S3ErrorCode";

class HttpS3Request : public common::http::HttpRequest, private platform::XmlReaderDelegate {
public:
    // The service's host; bucket hosts are "<bucket>.<host>". A setting moves it.
    static constexpr const char* kDefaultS3Host = "s3.amazonaws.com";

    // ---- class-wide ----
    static void setSharedAccessKey(std::optional<std::string> key);
    static std::optional<std::string> sharedAccessKey();
    static void setSharedSecretAccessKey(std::optional<platform::Secret> key);
    static std::optional<platform::Secret> sharedSecretAccessKey();
    static std::string S3Host();
    static void setS3Host(std::string host);
    // Forgets the shared keys and the host setting.
    static void resetForTesting();
    // The key as a path ("my photo/a b.jpg" -> "/my%20photo/a%20b.jpg"; none -> "/").
    static std::string stringByURLEncodingForS3Path(const std::optional<std::string>& key);
    // 20 bytes.
    static std::string HMACSHA1withKey(std::string_view key, std::string_view string);

    // ---- fields ----
    const std::optional<std::string>& accessKey() const { return accessKey_; }
    void setAccessKey(std::optional<std::string> key) { accessKey_ = std::move(key); }
    const std::optional<platform::Secret>& secretAccessKey() const { return secretAccessKey_; }
    void setSecretAccessKey(std::optional<platform::Secret> key) { secretAccessKey_ = std::move(key); }
    // "https" unless set.
    const std::string& requestScheme() const { return requestScheme_; }
    void setRequestScheme(std::string scheme) { requestScheme_ = std::move(scheme); }
    // The "Date" header text; the current time when unset at signing.
    const std::optional<std::string>& dateString() const { return dateString_; }
    void setDateString(std::optional<std::string> date) { dateString_ = std::move(date); }
    // Sent as "x-amz-acl" ("private", "public-read", ...).
    const std::optional<std::string>& accessPolicy() const { return accessPolicy_; }
    void setAccessPolicy(std::optional<std::string> policy) { accessPolicy_ = std::move(policy); }

    // The text the request signs (after it was signed), for checking against the service's
    // published examples.
    const std::string& stringToSignForTesting() const { return stringToSign_; }
    // Reads a reply document as a finished request would (listing records, error code and
    // message), without a transfer; answers the parse error. For measuring the reading alone.
    platform::ErrorRef readReplyDocumentForTesting(const std::string& document) { return readReply(document); }

    // The client's headers, then the URL when it has none yet, then the date, the x-amz
    // headers, the content type of a put and the Authorization header. Once per request.
    void buildRequestHeaders() override;

    std::string className() const override { return "HttpS3Request"; }

protected:
    HttpS3Request() = default;
    void setUp() override;
    void main() override;
    void requestFinished() override;
    // An error reply of a download stays in memory (it is read there as the error document)
    // and the destination keeps what it held: a failing request never replaces a good copy.
    bool errorReplyIsTheDownload(int status) const override;

    // ---- what each kind of request says ----
    // The URL text (the service: "<scheme>://<host>/").
    virtual std::string buildURLString() const;
    // The canonical resource (the service: "/").
    virtual std::string canonicalizedResource() const;
    // The x-amz headers (name, value): "x-amz-acl" when an access policy is set.
    virtual std::vector<std::pair<std::string, std::string>> S3Headers() const;
    // The MIME type to sign and send as "Content-Type"; none for a request without one.
    virtual std::optional<std::string> signedContentType() const { return std::nullopt; }
    // Whether a reply of this status is a document for the request to read (always, unless a
    // subclass's bodies are the caller's own data).
    virtual bool readsReplyDocument(int status) const;
    // Listing elements: the element's name and, at its end, its text; the stack of open
    // elements (the ended one already popped). The base handles "Code" and "Message".
    virtual void startS3Element(const std::string&, const std::vector<std::string>&) {}
    virtual void endS3Element(const std::string&, const std::string&, const std::vector<std::string>&) {}
    // Clears the results before a reply is read (a retried request reads a second reply).
    virtual void clearResults() {}

    // The scheme and host of the URL: "<scheme>://<host>".
    std::string schemeAndHost(const std::optional<std::string>& bucket) const;
    // Copies the fields of this class (keys, scheme, date, access policy) to a new request.
    void copyS3FieldsTo(HttpS3Request& r) const;

private:
    void buildURLIfMissing();
    void sign();
    // The reply's XML: this reply's body in memory (an error reply of a download is kept there).
    std::optional<std::string> replyDocument() const;
    platform::ErrorRef readReply(const std::string& document);
    platform::ErrorRef replyError(int status) const;

    // XmlReaderDelegate
    void didStartElement(const std::string& name, const platform::DictRef& attributes) override;
    void foundCharacters(std::string_view text) override;
    void didEndElement(const std::string& name) override;

    std::optional<std::string> accessKey_;
    std::optional<platform::Secret> secretAccessKey_;
    std::string requestScheme_ = "https";
    std::optional<std::string> dateString_;
    std::optional<std::string> accessPolicy_;
    std::string stringToSign_;

    // The reply being read (the request's thread).
    std::string currentXMLElementContent_;
    std::vector<std::string> currentXMLElementStack_;
    std::optional<std::string> errorCode_;
    std::optional<std::string> errorMessage_;
    bool restarted_ = false;
};

}  // namespace cloud
