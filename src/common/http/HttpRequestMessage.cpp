// What a request sends: method, headers (cookies, User-Agent, gzip, resume range) and the body
// in memory or in a file, optionally gzip-compressed; the session cookie list; and the two ways
// of duplicating a request.
#include <sys/utsname.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cerrno>

#include "platform/crypto/Uuid.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Paths.h"
#include "platform/network/HttpCookieStorage.h"
#include "platform/network/MimeTypes.h"
#include "platform/network/NetErrors.h"
#include "src/common/http/HttpFileWriter.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestError.h"
#include "src/common/http/HttpRequestShared.h"
#include "src/common/utils/Base64Codec.h"
#include "src/common/utils/GzipCompressor.h"

namespace common::http {

using platform::DictRef;
using platform::ErrorRef;
using platform::FileUtil;

namespace {

// Bytes read per fread when a file is appended to the body: 262144 (256 KiB).
constexpr size_t kFileChunk = 262144;

// Each call gives a new name: the temporary directory joined with a fresh UUID. It is used for the
// upload body file and for its compressed copy.
std::string temporaryFilePath() {
    return FileUtil::join(platform::Paths::temporaryDirectory(), platform::crypto::Uuid::create());
}

// Code FileManagementError with the path in the message; the errno is mapped through bsdErrno into
// the POSIX error attached as the underlying error.
ErrorRef fileAttributesError(const std::string& path, int e) {
    return HttpRequestError::make(FileManagementError, platform::fmt(HttpRequestError::kNoFileAttributesFormat, path),
                                  platform::net::posixError(platform::net::bsdErrno(e)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Method, URL and headers

void HttpRequest::setRequestMethod(const std::string& method) {
    platform::MutexLock lock(cancelledLock_);
    // Setting the same method again returns here and leaves the persistent-connection flag as it
    // is.
    if (requestMethod_ == method) return;
    requestMethod_ = method;
    // POST, PUT, a non-empty body in memory or any body file turns persistent connections off;
    // choosing another method later does not turn them back on.
    if (method == "POST" || method == "PUT" || (postBody_ && !postBody_->empty()) || postBodyFilePath_)
        shouldAttemptPersistentConnection_ = false;
}

void HttpRequest::setURL(std::optional<Url> newURL) {
    platform::MutexLock lock(cancelledLock_);
    // An equal URL returns early, keeping the authentication objects and the built message.
    if (url_ == newURL) return;
    url_ = std::move(newURL);
    // Authentication objects belong to the old URL; the message is made anew.
    requestAuthentication_.reset();
    proxyAuthentication_.reset();
    request_.reset();
    // A pending redirect target is also dropped, so the next load starts from the new URL.
    redirectURL_.reset();
}

void HttpRequest::addRequestHeader(const std::string& name, const std::string& value) {
    platform::MutexLock lock(cancelledLock_);
    // The header dictionary is created on the first header added.
    if (!requestHeaders_) requestHeaders_ = platform::Dictionary::make();
    requestHeaders_->set(name, value);
}

DictRef HttpRequest::requestHeaders() const {
    platform::MutexLock lock(cancelledLock_);
    return requestHeaders_;
}

void HttpRequest::setRequestHeaders(DictRef headers) {
    platform::MutexLock lock(cancelledLock_);
    requestHeaders_ = std::move(headers);
}

// ---------------------------------------------------------------------------------------------
// Body

void HttpRequest::setupPostBody() {
    // Runs under cancelledLock_, which both append calls take. When streaming from disk, a
    // temporary path is made only if the caller gave none, and it is marked so it can be removed
    // later. The writer is opened once, not appending. In memory, an empty string is made once.
    if (shouldStreamPostDataFromDisk_) {
        if (!postBodyFilePath_) {
            postBodyFilePath_ = temporaryFilePath();
            didCreateTemporaryPostDataFile_ = true;
        }
        if (!postBodyWriteStream_) postBodyWriteStream_ = HttpFileWriter::open(*postBodyFilePath_, false);
    } else if (!postBody_) {
        postBody_ = std::make_shared<std::string>();
    }
}

void HttpRequest::appendPostData(std::string_view data) {
    platform::MutexLock lock(cancelledLock_);
    setupPostBody();
    // Empty data still sets the body up, so the body file or string exists, but nothing is
    // written.
    if (data.empty()) return;
    if (shouldStreamPostDataFromDisk_) {
        if (postBodyWriteStream_) postBodyWriteStream_->write(data);
    } else {
        postBody_->append(data);
    }
}

void HttpRequest::appendPostDataFromFile(const std::string& path) {
    platform::MutexLock lock(cancelledLock_);
    setupPostBody();
    const StdioFileHandle f(std::fopen(path.c_str(), "rb"));
    // A file that cannot be opened adds nothing; the body has still been set up.
    if (!f) return;
    std::string chunk(kFileChunk, '\0');
    for (;;) {
        size_t n = std::fread(chunk.data(), 1, chunk.size(), f.get());
        if (n == 0) break;
        std::string_view bytes(chunk.data(), n);
        if (shouldStreamPostDataFromDisk_) {
            if (postBodyWriteStream_) postBodyWriteStream_->write(bytes);
        } else {
            postBody_->append(bytes);
        }
        // A short read ends the loop. For example, a 300000-byte file gives 262144 bytes, then
        // 37856, which is less than a chunk, so reading stops without a third fread.
        if (n < chunk.size()) break;
    }
}

// The body's length (compressing it first when asked), then the method and Content-Length
// that go with it. The fields are read and written under the lock; compressing, file sizes and
// the failure hook run without it.
void HttpRequest::buildPostBody() {
    std::optional<std::string> bodyFile, compressedFile;
    std::shared_ptr<std::string> body;
    bool compress = false;
    {
        platform::MutexLock lock(cancelledLock_);
        // The body is built once per request. copy() carries this flag, so a copy of a built
        // request does not build again.
        if (haveBuiltPostBody_) return;
        if (postBodyFilePath_ && postBodyWriteStream_) {
            // The writer is closed before sizing, so every byte written so far is in the file when
            // its size is read.
            postBodyWriteStream_->close();
            postBodyWriteStream_.reset();
        }
        bodyFile = postBodyFilePath_;
        compressedFile = compressedPostBodyFilePath_;
        body = postBody_;
        compress = shouldCompressRequestBody_;
    }
    // A body file is sized on disk, possibly after compressing it into its own file; a body in
    // memory is sized as a string, possibly after compressing it in memory.
    std::optional<unsigned long long> length =
        bodyFile ? bodyFileLength(*bodyFile, compressedFile, compress) : bodyBytesLength(body, compress);
    // A failure has already been reported through failWithError; the flag stays false.
    if (!length) return;

    std::string method;
    {
        platform::MutexLock lock(cancelledLock_);
        postLength_ = *length;
        method = requestMethod_;
    }
    // A zero-length body adds no Content-Length and leaves the method alone. A 12-byte body on a
    // GET turns it into a POST with "Content-Length: 12", and setRequestMethod then also turns
    // persistent connections off.
    if (*length > 0) {
        if (method == "GET" || method == "DELETE" || method == "HEAD") setRequestMethod("POST");
        addRequestHeader("Content-Length", platform::fmt("%llu", *length));
    }
    platform::MutexLock lock(cancelledLock_);
    // Set only after the method and header are in place.
    haveBuiltPostBody_ = true;
}

std::optional<unsigned long long> HttpRequest::bodyFileLength(const std::string& bodyFile,
                                                              std::optional<std::string> compressedFile,
                                                              bool compress) {
    // The file is compressed only when no compressed path exists yet. The new path is recorded
    // under the lock before compressing, so the temporary file can be removed even if compressing
    // fails.
    if (compress && !compressedFile) {
        compressedFile = temporaryFilePath();
        {
            platform::MutexLock lock(cancelledLock_);
            compressedPostBodyFilePath_ = compressedFile;
        }
        ErrorRef err;
        if (!utils::HttpDataCompressor::compressDataFromFile(bodyFile, *compressedFile, &err)) {
            failWithError(err);
            return std::nullopt;
        }
    }
    // When compressing, the length sent is that of the compressed file.
    const std::string& path = compress ? *compressedFile : bodyFile;
    // errno is cleared first so a stale value is never reported; if fileSize fails without setting
    // it, ENOENT is used.
    errno = 0;
    std::optional<uint64_t> size = FileUtil::fileSize(path);
    if (!size) {
        failWithError(fileAttributesError(path, errno ? errno : ENOENT));
        return std::nullopt;
    }
    return *size;
}

std::optional<unsigned long long> HttpRequest::bodyBytesLength(const std::shared_ptr<std::string>& body,
                                                               bool compress) {
    // Without compression, the length is the string's size, or 0 when there is no body.
    if (!compress) return body ? body->size() : 0;
    ErrorRef err;
    std::optional<std::string> compressed =
        utils::HttpDataCompressor::compressData(body ? std::string_view(*body) : std::string_view(), &err);
    // No output with no error counts as an empty compressed body, giving length 0.
    if (!compressed && err) {
        failWithError(err);
        return std::nullopt;
    }
    auto made = std::make_shared<std::string>(compressed ? std::move(*compressed) : std::string());
    const unsigned long long length = made->size();
    platform::MutexLock lock(cancelledLock_);
    // The compressed copy is stored beside postBody_, which is left unchanged.
    compressedPostBody_ = std::move(made);
    return length;
}

// Both removal calls pass the member that holds the path to the shared removal helper.
bool HttpRequest::removeTemporaryUploadFile() { return removeTemporaryFile(&HttpRequest::postBodyFilePath_); }

bool HttpRequest::removeTemporaryCompressedUploadFile() {
    return removeTemporaryFile(&HttpRequest::compressedPostBodyFilePath_);
}

// ---------------------------------------------------------------------------------------------
// Headers

void HttpRequest::buildRequestHeaders() {
    {
        platform::MutexLock lock(cancelledLock_);
        // The flag is set before building, so a second call returns at once even while the first
        // is still adding headers.
        if (haveBuiltRequestHeaders_) return;
        haveBuiltRequestHeaders_ = true;
    }

    // A request with a main request copies that request's headers, each value as its description
    // text, and adds nothing of its own: no cookies, User-Agent, encoding or Range.
    if (HttpRequestRef head = mainRequest()) {
        if (DictRef h = head->requestHeaders()) {
            for (const auto& e : h->entries()) addRequestHeader(e.key, e.value.description());
        }
        return;
    }

    applyCookieHeader();

    const DictRef headers = requestHeaders();
    // A User-Agent is added only when the caller has set none. The request's own value is used,
    // else the class default; when both are empty, no header is sent.
    if (!headers || !headers->has("User-Agent")) {
        std::optional<std::string> ua = userAgent();
        if (!ua) ua = defaultUserAgentString();
        if (ua) addRequestHeader("User-Agent", *ua);
    }
    if (allowCompressedResponse_) addRequestHeader("Accept-Encoding", "gzip");
    if (shouldCompressRequestBody_) addRequestHeader("Content-Encoding", "gzip");

    updatePartialDownloadSize();
    // For example, 5000 bytes already kept gives "Range: bytes=5000-".
    if (partialDownloadSize_ > 0) addRequestHeader("Range", platform::fmt("bytes=%llu-", partialDownloadSize_.load()));
}

// The Cookie header is rebuilt from the cookies as they now stand, never appended to: a
// same-origin 307 builds it again, and a stored cookie the request already holds is not taken
// twice. The cookie storage's lock is taken inside the request's (it calls nothing back).
void HttpRequest::applyCookieHeader() {
    // With a main request, stored cookies are still merged into this request's list, but the
    // header is built from the main request's cookies. That list is read after this lock is
    // released, so the two request locks are never held together.
    const HttpRequestRef head = mainRequest();
    std::vector<CookieRef> cookies;
    {
        platform::MutexLock lock(cancelledLock_);
        if (useCookiePersistence_ && url_) {
            for (auto& c : platform::net::HttpCookieStorage::shared().cookiesForUrl(*url_)) {
                const bool held = std::any_of(requestCookies_.begin(), requestCookies_.end(),
                                              [&](const CookieRef& r) { return r && r->sameIdentity(*c); });
                if (!held) requestCookies_.push_back(c);
            }
        }
        if (!head) cookies = requestCookies_;
    }
    if (head) cookies = head->requestCookies();
    // Null entries are dropped; with no cookie left, no Cookie header is added.
    std::erase(cookies, nullptr);
    if (cookies.empty()) return;
    addRequestHeader("Cookie", platform::net::HttpCookie::requestHeaderValue(cookies));
}

// ---------------------------------------------------------------------------------------------
// Class operations

std::optional<std::string> HttpRequest::defaultUserAgentString() {
    Shared& s = shared();
    platform::MutexLock lock(s.classMonitor);
    // The built string is cached under classMonitor, and later calls return it.
    // setDefaultUserAgentString replaces it, and an empty optional there makes the next call build
    // it again.
    if (s.defaultUserAgent) return s.defaultUserAgent;

    DictRef info = platform::Bundle::infoDictionary();
    // Without an info dictionary or a usable name, nothing is cached, so each call tries again.
    if (!info) return std::nullopt;
    platform::Value nameValue = info->get("CFBundleDisplayName");
    if (!nameValue.isString() || nameValue.str().empty()) nameValue = info->get("CFBundleName");
    if (!nameValue.isString() || nameValue.str().empty()) return std::nullopt;
    // The platform reads the name's UTF-8 bytes as ISO Latin-1 and writes header text as ISO
    // Latin-1, so the wire carries the UTF-8 bytes unchanged; our messages carry bytes as they are.
    const std::string& appName = nameValue.str();

    platform::Value shortVersion = info->get("CFBundleShortVersionString");
    platform::Value buildVersion = info->get("CFBundleVersion");
    bool hasShort = shortVersion.isString() && !shortVersion.str().empty();
    bool hasBuild = buildVersion.isString() && !buildVersion.str().empty();
    std::string version;
    // When both versions are equal, only one is used. "2.1" and "2.1.5" give "2.1 rv:2.1.5". When
    // neither is present, the version is empty.
    if (hasShort && hasBuild) {
        version = shortVersion.str() == buildVersion.str()
                      ? shortVersion.str()
                      : platform::fmt("%@ rv:%@", shortVersion.str(), buildVersion.str());
    } else if (hasShort) {
        version = shortVersion.str();
    } else if (hasBuild) {
        version = buildVersion.str();
    }

    struct utsname u {};
    std::string model = "PC", systemName = "Linux", systemVersion;
    // If uname fails, the defaults "PC" and "Linux" are used with an empty system version.
    if (uname(&u) == 0) {
        model = u.machine;
        systemName = u.sysname;
        systemVersion = u.release;
    }
    std::string locale = icu::Locale::getDefault().getName();

    // The result looks like "Name 2.1 (x86_64; Linux 6.1; en_US)": the app name, version, machine,
    // system name and release, and the ICU default locale name.
    s.defaultUserAgent =
        platform::fmt("%@ %@ (%@; %@ %@; %@)", appName, version, model, systemName, systemVersion, locale);
    return s.defaultUserAgent;
}

void HttpRequest::setDefaultUserAgentString(std::optional<std::string> userAgent) {
    platform::MutexLock lock(shared().classMonitor);
    shared().defaultUserAgent = std::move(userAgent);
}

std::vector<CookieRef> HttpRequest::sessionCookies() {
    Shared& s = shared();
    platform::MutexLock lock(s.sessionCookiesLock);
    // The list is created empty on first read; the caller gets its own copy of the vector.
    if (!s.sessionCookies) s.sessionCookies.emplace();
    return *s.sessionCookies;
}

void HttpRequest::setSessionCookies(std::vector<CookieRef> cookies) {
    Shared& s = shared();
    platform::MutexLock lock(s.sessionCookiesLock);
    // Every cookie in the old list is deleted from the shared cookie storage before the list is
    // replaced; the new cookies are not added to that storage here.
    if (s.sessionCookies) {
        for (const auto& c : *s.sessionCookies)
            if (c) platform::net::HttpCookieStorage::shared().deleteCookie(*c);
    }
    s.sessionCookies = std::move(cookies);
}

void HttpRequest::addSessionCookie(const CookieRef& cookie) {
    if (!cookie) return;
    Shared& s = shared();
    platform::MutexLock lock(s.sessionCookiesLock);
    if (!s.sessionCookies) s.sessionCookies.emplace();
    auto& list = *s.sessionCookies;
    // The session keeps what the jar keeps: no cookie it refuses, no more than it holds.
    using Storage = platform::net::HttpCookieStorage;
    // A cookie whose name and value together exceed the jar's byte limit is refused. A cookie with
    // the same identity is removed, so the new one goes to the end. A full list drops its front,
    // the oldest entry, before the push.
    if (cookie->name().size() + cookie->value().size() > Storage::kMaxCookieBytes) return;
    auto same =
        std::find_if(list.begin(), list.end(), [&](const CookieRef& c) { return c && c->sameIdentity(*cookie); });
    if (same != list.end()) list.erase(same);
    if (list.size() >= Storage::kMaxCookies) list.erase(list.begin());
    list.push_back(cookie);
}

void HttpRequest::clearSession() {
    // Clears the stored server credentials, then deletes the session cookies from the shared
    // storage and resets the list, so the next read starts with an empty one. Session-policy
    // responses are cleared from the default cache when there is one.
    shared().serverCredentials.clear();
    {
        Shared& s = shared();
        platform::MutexLock lock(s.sessionCookiesLock);
        if (s.sessionCookies) {
            for (const auto& c : *s.sessionCookies)
                if (c) platform::net::HttpCookieStorage::shared().deleteCookie(*c);
        }
        s.sessionCookies.reset();
    }
    if (auto cache = defaultCache()) cache->clearCachedResponsesForStoragePolicy(SessionCacheStoragePolicy);
}

std::optional<std::string> HttpRequest::mimeTypeForFileAtPath(const std::string& path) {
    // A missing file gives no type; an existing file of unknown type gives
    // application/octet-stream.
    if (!FileUtil::fileExists(path)) return std::nullopt;
    std::optional<std::string> type = platform::net::mimeTypeForPath(path);
    if (!type) return std::string("application/octet-stream");
    return type;
}

std::string HttpRequest::base64forData(std::string_view data) {
    // An encoding failure gives an empty string.
    return utils::Base64Codec::stringByEncodingData(data).value_or(std::string());
}

// ---------------------------------------------------------------------------------------------
// Copies

void HttpRequest::copyCommonFieldsTo(HttpRequest& r) const {
    // Fields both copies carry.
    r.requestHeaders_ = requestHeaders_ ? requestHeaders_->mutableCopy() : nullptr;
    // The caller holds this request's lock. r is written directly because it is not yet shared
    // with any thread; atomic fields are read with load().
    r.requestCookies_ = requestCookies_;
    r.useCookiePersistence_ = useCookiePersistence_;
    r.useKeychainPersistence_ = useKeychainPersistence_;
    r.useSessionPersistence_ = useSessionPersistence_;
    r.allowCompressedResponse_ = allowCompressedResponse_;
    r.username_ = username_;
    r.password_ = password_;
    r.domain_ = domain_;
    r.proxyUsername_ = proxyUsername_;
    r.proxyPassword_ = proxyPassword_;
    r.proxyDomain_ = proxyDomain_;
    r.proxyHost_ = proxyHost_;
    r.proxyPort_ = proxyPort_;
    r.proxyType_ = proxyType_;
    r.shouldPresentAuthenticationDialog_ = shouldPresentAuthenticationDialog_;
    r.shouldPresentProxyAuthenticationDialog_ = shouldPresentProxyAuthenticationDialog_;
    r.timeOutSeconds_ = timeOutSeconds_.load();
    r.overallTimeOutSeconds_ = overallTimeOutSeconds_.load();
    r.useHTTPVersionOne_ = useHTTPVersionOne_;
    r.validatesSecureCertificate_ = validatesSecureCertificate_;
    r.clientCertificateIdentity_ = clientCertificateIdentity_;
    r.clientCertificates_ = clientCertificates_;
    r.PACurl_ = PACurl_;
    r.shouldPresentCredentialsBeforeChallenge_ = shouldPresentCredentialsBeforeChallenge_;
    r.shouldAnswerServerChallenges_ = shouldAnswerServerChallenges_;
    r.numberOfTimesToRetryOnTimeout_ = numberOfTimesToRetryOnTimeout_;
    r.shouldResendOnDeadConnection_ = shouldResendOnDeadConnection_.load();
    r.shouldUseRFC2616RedirectBehaviour_ = shouldUseRFC2616RedirectBehaviour_;
    r.redirectGuard_ = redirectGuard_;
    r.maxBodyInMemory_ = maxBodyInMemory_.load();
    r.shouldAttemptPersistentConnection_ = shouldAttemptPersistentConnection_;
    r.persistentConnectionTimeoutSeconds_ = persistentConnectionTimeoutSeconds_;
}

// Copies hold no two request locks at once: the new request is made outside this request's
// lock (its set-up takes its own lock) and, not yet shared with any thread, is filled in from
// what was read under this request's lock; the fields its accessors guard go through them.
HttpRequestRef HttpRequest::copy() const {
    // The new request is made before this lock is taken, because its set-up takes its own lock.
    HttpRequestRef r = newRequestOfSameClass(url());
    platform::ObjectRef delegate, uploadDelegate, downloadDelegate;
    {
        platform::MutexLock lock(cancelledLock_);
        r->url_ = url_;
        copyCommonFieldsTo(*r);
        // Delegates are read from their weak references under the lock and set through r's setters
        // after it is released, because those setters take r's lock.
        delegate = delegate_.lock();
        uploadDelegate = uploadProgressDelegate_.lock();
        downloadDelegate = downloadProgressDelegate_.lock();
        r->requestMethod_ = requestMethod_;
        // Both requests point at the same string, so data appended to one request's body in memory
        // also appears in the other's.
        r->postBody_ = postBody_;  // the same data object
        r->shouldStreamPostDataFromDisk_ = shouldStreamPostDataFromDisk_;
        r->postBodyFilePath_ = postBodyFilePath_;
        r->downloadDestinationPath_ = downloadDestinationPath_;
        r->temporaryFileDownloadPath_ = temporaryFileDownloadPath_;
        r->postLength_ = postLength_;
        // A copy of a request whose body is built does not build it again.
        r->haveBuiltPostBody_ = haveBuiltPostBody_;
        r->didStartSelector_ = didStartSelector_;
        r->didFinishSelector_ = didFinishSelector_;
        r->didFailSelector_ = didFailSelector_;
        r->shouldResetDownloadProgress_ = shouldResetDownloadProgress_;
        r->shouldResetUploadProgress_ = shouldResetUploadProgress_;
        r->showAccurateProgress_ = showAccurateProgress_;
        r->defaultResponseEncoding_ = defaultResponseEncoding_;
        r->allowResumeForFileDownloads_ = allowResumeForFileDownloads_;
        // The user info is copied, so changes to one request's user info do not affect the
        // other's.
        r->userInfo_ = userInfo_ ? userInfo_->copy() : nullptr;
        r->tag_ = tag_;
        r->shouldRedirect_ = shouldRedirect_;
        r->authenticationScheme_ = authenticationScheme_;
    }
    r->setDelegate(delegate);
    r->setUploadProgressDelegate(uploadDelegate);
    r->setDownloadProgressDelegate(downloadDelegate);
    return r;
}

HttpRequestRef HttpRequest::HEADRequest() {
    // The HEAD request carries the common fields but not the body, delegates or download paths.
    // Pointing mainRequest_ at this request makes buildRequestHeaders take this request's headers,
    // and applyCookieHeader its cookies.
    HttpRequestRef r = newRequestOfSameClass(url());
    {
        platform::MutexLock lock(cancelledLock_);
        r->url_ = url_;
        copyCommonFieldsTo(*r);
    }
    r->mainRequest_ = self();
    // With no body copied, HEAD leaves the copied persistent-connection setting as it is.
    r->setRequestMethod("HEAD");
    return r;
}

}  // namespace common::http
