/*
 * Keeps the class-wide S3 keys and host in one account, builds and signs each request, and turns
 * S3's XML replies into results or failures. The account is built on first use and is never
 * destroyed, and every read or write of it holds its leaf mutex. The request's main ensures a URL
 * exists before the transfer starts. buildRequestHeaders signs the request once, filling any unset
 * key and the date from the account and the clock. On finish, an XML body goes through the
 * XmlReaderDelegate callbacks, which keep Code and Message and pass other elements to subclass
 * hooks; a RequestTimeout code can restart the request and silence those callbacks.
 */
#include "src/cloud/HttpS3Request.h"

#include <algorithm>
#include <cctype>

#include "platform/crypto/Hmac.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"
#include "src/cloud/CloudDates.h"
#include "src/cloud/CloudEscapes.h"
#include "src/cloud/CloudXml.h"
#include "src/common/http/HttpRequestError.h"

namespace cloud {

using namespace std::string_view_literals;

using platform::ErrorRef;
using platform::Secret;

namespace {

// Filled with the integer status by replyError when the reply carried no error code or message.
constexpr const char* kStatusFormat = "S3 request failed with HTTP status %i";
// Matched against a Code element's text; a match asks the client to retry once on a new
// connection.
constexpr const char* kRequestTimeoutCode = "RequestTimeout";
// Handed to setPersistentConnectionTimeoutSeconds in setUp for every request of this class and its
// subclasses.
constexpr double kPersistentConnectionSeconds = 20.0;

// The class-wide keys and host. A leaf: nothing else is taken while it is held.
struct S3Account {
    // Because the lock is a leaf, code holding it must take no other lock; each accessor below
    // only copies or assigns while holding it.
    mutable platform::Mutex lock{common::http::lock_order::kLeaf};
    std::optional<std::string> accessKey GUARDED_BY(lock);
    std::optional<Secret> secretAccessKey GUARDED_BY(lock);
    // Starts at the default host and goes back to it on resetForTesting.
    std::string host GUARDED_BY(lock) = HttpS3Request::kDefaultS3Host;
};

// A function-local static, so it is built exactly once even if the first calls race; NoDestructor
// keeps it alive through shutdown.
S3Account& s3Account() {
    static platform::NoDestructor<S3Account> a;
    return *a;
}

// Cast to unsigned char first, because std::tolower must not be given a negative char value; bytes
// outside ASCII are passed through one at a time.
std::string lowerCased(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Class-wide

void HttpS3Request::setSharedAccessKey(std::optional<std::string> key) {
    // Passing nullopt clears the shared key. A request that has already been signed keeps the copy
    // it took at signing.
    S3Account& a = s3Account();
    platform::MutexLock lock(a.lock);
    a.accessKey = std::move(key);
}

// Returns a copy made under the lock, so the caller never sees a value half-written by another
// thread.
std::optional<std::string> HttpS3Request::sharedAccessKey() {
    S3Account& a = s3Account();
    platform::MutexLock lock(a.lock);
    return a.accessKey;
}

void HttpS3Request::setSharedSecretAccessKey(std::optional<Secret> key) {
    S3Account& a = s3Account();
    platform::MutexLock lock(a.lock);
    a.secretAccessKey = std::move(key);
}

std::optional<Secret> HttpS3Request::sharedSecretAccessKey() {
    S3Account& a = s3Account();
    platform::MutexLock lock(a.lock);
    return a.secretAccessKey;
}

// Read each time a URL is built, so a host change reaches only requests whose URL does not exist
// yet.
std::string HttpS3Request::S3Host() {
    S3Account& a = s3Account();
    platform::MutexLock lock(a.lock);
    return a.host;
}

void HttpS3Request::setS3Host(std::string host) {
    S3Account& a = s3Account();
    platform::MutexLock lock(a.lock);
    a.host = std::move(host);
}

// Returns the account to its first-built state: no keys and the default host.
void HttpS3Request::resetForTesting() {
    S3Account& a = s3Account();
    platform::MutexLock lock(a.lock);
    a.accessKey.reset();
    a.secretAccessKey.reset();
    a.host = kDefaultS3Host;
}

std::string HttpS3Request::stringByURLEncodingForS3Path(const std::optional<std::string>& key) {
    return escapeS3KeyPath(key);
}

// Returns the raw digest; sign base64-encodes it before it goes into the header.
std::string HttpS3Request::HMACSHA1withKey(std::string_view key, std::string_view string) {
    return platform::crypto::hmacSha1(key, string);
}

// ---------------------------------------------------------------------------------------------
// Set-up, URL and signing

void HttpS3Request::setUp() {
    setPersistentConnectionTimeoutSeconds(kPersistentConnectionSeconds);
    // The request carries its own authorization: a 401 is S3's answer, read like any other.
    setShouldAnswerServerChallenges(false);
}

std::string HttpS3Request::schemeAndHost(const std::optional<std::string>& bucket) const {
    std::string text = requestScheme_ + "://";
    if (bucket) text += *bucket + ".";
    return text + S3Host();
}

std::string HttpS3Request::buildURLString() const { return schemeAndHost(std::nullopt) + "/"; }

// The base resource is the root. Subclasses that address a bucket or key override this, and its
// value is the last line of the text to sign.
std::string HttpS3Request::canonicalizedResource() const { return "/"; }

// sign lower-cases and sorts whatever this returns before sending and signing it.
std::vector<std::pair<std::string, std::string>> HttpS3Request::S3Headers() const {
    std::vector<std::pair<std::string, std::string>> headers;
    if (accessPolicy_) headers.emplace_back("x-amz-acl", *accessPolicy_);
    return headers;
}

// The base treats every status as a possible document; replyDocument still requires an XML content
// type and a non-empty body.
bool HttpS3Request::readsReplyDocument(int) const { return true; }

// An error reply's body is S3's error document, never the caller's object.
bool HttpS3Request::errorReplyIsTheDownload(int) const { return false; }

// stringToSign_ and the reply state are not copied, so the new request signs and parses afresh.
void HttpS3Request::copyS3FieldsTo(HttpS3Request& r) const {
    r.accessKey_ = accessKey_;
    r.secretAccessKey_ = secretAccessKey_;
    r.requestScheme_ = requestScheme_;
    r.dateString_ = dateString_;
    r.accessPolicy_ = accessPolicy_;
}

// Acts only when no URL is set, so a URL given at creation takes priority over buildURLString.
void HttpS3Request::buildURLIfMissing() {
    if (!url()) setURL(common::http::Url::parse(buildURLString()));
}

// The URL has to exist before the base class's main starts the transfer.
void HttpS3Request::main() {
    buildURLIfMissing();
    HttpRequest::main();
}

void HttpS3Request::buildRequestHeaders() {
    // The client builds its headers once per request; the signature goes with them.
    if (haveBuiltRequestHeaders()) return;
    // The client's headers come first, so a Content-Type already among them can be signed as it is
    // sent.
    HttpRequest::buildRequestHeaders();
    // Headers may be built before main runs, so the URL is ensured here as well; the call does
    // nothing once a URL exists.
    buildURLIfMissing();
    sign();
}

void HttpS3Request::sign() {
    // Keys set on the request take priority; only unset ones come from the account, and the copies
    // stay on the request afterwards.
    if (!accessKey_) accessKey_ = sharedAccessKey();
    if (!secretAccessKey_) secretAccessKey_ = sharedSecretAccessKey();
    // The date is fixed at the first signing, so the Date header and the signed text always agree.
    if (!dateString_) dateString_ = formatS3RequestDate(platform::Clock::now());
    addRequestHeader("Date", *dateString_);

    std::vector<std::pair<std::string, std::string>> amzHeaders = S3Headers();
    // Names are lower-cased before sorting: "X-Amz-Meta-B" and "x-amz-acl" end up ordered as
    // x-amz-acl, then x-amz-meta-b. Pairs with the same name are ordered by value.
    for (auto& [name, value] : amzHeaders) name = lowerCased(name);
    std::sort(amzHeaders.begin(), amzHeaders.end());
    std::string canonicalHeaders;
    for (const auto& [name, value] : amzHeaders) {
        addRequestHeader(name, value);
        // Each header adds "name:value\n" to the canonical block, for example
        // "x-amz-acl:public-read\n".
        canonicalHeaders.append(name).append(":").append(value).append("\n");
    }

    std::optional<std::string> contentType = signedContentType();
    if (contentType) addRequestHeader("Content-Type", *contentType);
    // A type already among the headers (a HEAD copy of a put carries its original's) is
    // signed as it is sent.
    else if (const platform::DictRef headers = requestHeaders(); headers && headers->get("Content-Type").isString())
        contentType = headers->get("Content-Type").str();
    // The lines are: method, an empty line where a content hash would go, the content type or
    // nothing, the date, the x-amz lines, and the resource. A service GET with no policy signs
    // "GET\n\n\n<date>\n/".
    stringToSign_ = requestMethod() + "\n\n" + contentType.value_or("") + "\n" + *dateString_ + "\n" +
                    canonicalHeaders + canonicalizedResource();
    // With no secret the HMAC key is empty, and with no access key nothing comes before the colon.
    const std::string secret = secretAccessKey_ ? secretAccessKey_->reveal() : std::string();
    // The 20-byte digest becomes 28 base64 characters.
    const std::string signature = base64forData(HMACSHA1withKey(secret, stringToSign_));
    addRequestHeader("Authorization", "AWS " + accessKey_.value_or("") + ":" + signature);
}

// ---------------------------------------------------------------------------------------------
// Replies

void HttpS3Request::requestFinished() {
    // A resume whose kept file was already whole: the 416 it came with is no failure.
    if (downloadCompletedByLeftover()) {
        // The base class finishes the request directly, skipping the document and status checks.
        HttpRequest::requestFinished();
        return;
    }
    const int status = responseStatusCode();
    // A restarted request reads its second reply afresh.
    errorCode_.reset();
    errorMessage_.reset();
    restarted_ = false;
    ErrorRef error;
    // Only an XML body is parsed, and its parse error takes priority over anything the status
    // alone would report.
    if (std::optional<std::string> document = replyDocument()) {
        error = readReply(*document);
        if (restarted_) return;  // the same request runs again; its reply ends it
    }
    // With no parse error, the error document's code or message decides the failure, or failing
    // that a status of 400 or above.
    if (!error) error = replyError(status);
    if (error) {
        failWithError(error);
        return;
    }
    // Reached only when the status is below 400 and the reply had no parse error, Code or Message.
    HttpRequest::requestFinished();
}

std::optional<std::string> HttpS3Request::replyDocument() const {
    const int status = responseStatusCode();
    if (!readsReplyDocument(status)) return std::nullopt;
    // A reply with no Content-Type header gives no document; the body's contents are never
    // inspected to guess the type.
    const std::optional<std::string> contentType = headerValue(responseHeaders(), "Content-Type");
    if (!contentType || !isXmlMediaType(*contentType)) return std::nullopt;
    std::optional<std::string> body = responseData();
    if (!body || body->empty()) return std::nullopt;
    return body;
}

ErrorRef HttpS3Request::readReply(const std::string& document) {
    // Clears the parse state and the subclass's results first, because a retried request reads a
    // second reply into the same object.
    currentXMLElementContent_.clear();
    currentXMLElementStack_.clear();
    clearResults();
    ErrorRef parseError = readXmlDocument(document, *this);
    // After a restart, any parse error from the abandoned reply is dropped.
    if (restarted_) return nullptr;
    return parseError;
}

ErrorRef HttpS3Request::replyError(int status) const {
    // The message is preferred as the description, and the code is used only when there is no
    // message. Code "NoSuchKey" with no Message is described as "NoSuchKey" and stored under
    // kS3ErrorCodeKey.
    if (errorMessage_ || errorCode_) {
        auto info = platform::Dictionary::make();
        info->set(platform::kLocalizedDescriptionKey, errorMessage_.value_or(errorCode_.value_or("")));
        if (errorCode_) info->set(kS3ErrorCodeKey, *errorCode_);
        return platform::Error::make(common::http::kHttpRequestErrorDomain, kStoreErrorCode, info);
    }
    // A 503 with no error document gives "S3 request failed with HTTP status 503".
    if (status >= 400)
        return common::http::HttpRequestError::make(kStoreErrorCode, platform::fmt(kStatusFormat, status));
    return nullptr;
}

void HttpS3Request::didStartElement(const std::string& name, const platform::DictRef&) {
    if (restarted_) return;
    // Text is collected from the most recent start or end, so a container element ends holding
    // only the text after its last child.
    currentXMLElementContent_.clear();
    // The hook receives the open ancestors before this element is pushed.
    startS3Element(name, currentXMLElementStack_);
    currentXMLElementStack_.push_back(name);
}

void HttpS3Request::foundCharacters(std::string_view text) {
    // Pieces of text are appended until the element ends.
    if (!restarted_) currentXMLElementContent_ += text;
}

void HttpS3Request::didEndElement(const std::string& name) {
    if (restarted_) return;
    if (!currentXMLElementStack_.empty()) currentXMLElementStack_.pop_back();
    // Moving and then clearing leaves the buffer empty in a known state for the next element.
    const std::string text = std::move(currentXMLElementContent_);
    currentXMLElementContent_.clear();
    // Code and Message are taken wherever they appear in the document and never reach the subclass
    // hooks.
    if (name == "Code"sv) {
        errorCode_ = text;
        // The request is marked restarted only when the client agrees to retry; from then on the
        // callbacks ignore the rest of this reply.
        if (text == std::string_view(kRequestTimeoutCode) && retryUsingNewConnection()) restarted_ = true;
    } else if (name == "Message"sv) {
        errorMessage_ = text;
    } else {
        endS3Element(name, text, currentXMLElementStack_);
    }
}

}  // namespace cloud
