/*
 * Wraps one WebHTTPRequest to make REST calls, photo uploads and the two OAuth token fetches, one
 * at a time. Each call signs its arguments through the shared context and records in kind_ how the
 * reply must be read. It then starts the HTTP request with this object as that request's delegate.
 * httpRequestDidComplete sends the body to answerRest, which reads XML "rsp"/"stat", or to
 * answerToken, which reads query-string fields. An upload first writes a multipart temporary file.
 * That file is removed on an ok REST reply, on failure, on cancel or on destruction.
 */
#include "src/sns/clients/flickr/FlickrAPIRequest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/Paths.h"
#include "platform/security/CredentialText.h"
#include "src/sns/clients/flickr/FlickrUtilities.h"
#include "src/sns/clients/flickr/FlickrXMLMapper.h"
#include "src/sns/connectorkit/ServiceTransportPolicy.h"

namespace sns::clients::flickr {

namespace {

using platform::Value;

// The image is copied into the temporary file 64 KiB at a time.
constexpr size_t kFlickrUploadCopyChunk = 65536;

// A null reason leaves the error without a user-info dictionary.
platform::ErrorRef flickrClientError(long code, const char* reason) {
    platform::DictRef info;
    if (reason) info = platform::Dictionary::of({{platform::kLocalizedFailureReasonKey, Value(reason)}});
    return platform::Error::make(kFlickrAPIRequestErrorDomain, code, info);
}

}  // namespace

std::shared_ptr<FlickrAPIRequest> FlickrAPIRequest::create(FlickrAPIContextRef context) {
    auto request = std::shared_ptr<FlickrAPIRequest>(new FlickrAPIRequest);
    request->context_ = std::move(context);
    request->http_ = WebHTTPRequest::create();
    request->http_->setDelegate(request);
    return request;
}

FlickrAPIRequest::~FlickrAPIRequest() {
    // Destruction cancels without delegate messages and deletes any upload file.
    http_->cancelWithoutDelegateMessage();
    removeUploadFile();
}

bool FlickrAPIRequest::perform(const std::string& method, const std::string& url,
                               const std::optional<std::string>& body, std::optional<std::string> contentType,
                               FlickrCallKind kind) {
    // A URL refused by the transport policy returns false before kind_ or the content type change.
    if (!services::ServiceTransportPolicy::maySendSecretsTo(url)) return false;
    // kind_ is set before sending so the completion handler reads the reply the right way.
    kind_ = kind;
    http_->setContentType(std::move(contentType));
    return http_->performMethod(method, platform::net::Url::parse(url), body);
}

bool FlickrAPIRequest::callAPIMethodWithGET(const std::string& method, FlickrArguments arguments) {
    // Only one call at a time: a running request refuses a new one.
    if (isRunning()) return false;
    arguments["method"] = method;
    const std::string& rest = context_->RESTAPIEndpoint();
    // OAuth is used only when both the token and its secret are set. Otherwise the legacy
    // signature is used.
    const std::string url = context_->usesOAuth() ? context_->oauthURLFromBaseURL(rest, "GET", std::move(arguments))
                                                  : rest + "?" + context_->signedQueryFromArguments(arguments);
    return perform("GET", url, std::nullopt, std::nullopt, FlickrCallKind::Rest);
}

bool FlickrAPIRequest::callAPIMethodWithPOST(const std::string& method, FlickrArguments arguments) {
    if (isRunning()) return false;
    arguments["method"] = method;
    const std::string& rest = context_->RESTAPIEndpoint();
    // For POST the signed arguments form the form body, and the OAuth signature covers the bare
    // endpoint with "POST".
    const std::string body =
        context_->usesOAuth()
            ? FlickrOAuthQuery(context_->signedOAuthHTTPQueryArguments(std::move(arguments), rest, "POST"))
            : context_->signedQueryFromArguments(std::move(arguments));
    return perform("POST", rest, body, "application/x-www-form-urlencoded", FlickrCallKind::Rest);
}

bool FlickrAPIRequest::uploadImageStream(const platform::net::RequestBodyRef& imageStream,
                                         const std::string& suggestedFilename, const std::string& MIMEType,
                                         FlickrArguments arguments) {
    // Refused when busy or without a stream. Without OAuth an auth token is also required, and
    // both checks happen before any file is written.
    if (isRunning() || !imageStream) return false;
    const std::string& upload = context_->uploadEndpoint();
    FlickrArgumentPairs pairs;
    if (context_->usesOAuth()) {
        for (auto& pair : context_->signedOAuthHTTPQueryArguments(std::move(arguments), upload, "POST"))
            pairs.emplace_back(pair);
    } else {
        if (context_->authToken().empty()) return false;
        // Values stay unescaped because they go into form-data parts, not a URL.
        pairs = context_->signedArgumentComponentsFromArguments(std::move(arguments), false);
    }
    // Uploads bypass perform, so the transport policy is checked here before the file is written.
    if (!services::ServiceTransportPolicy::maySendSecretsTo(upload)) return false;

    // Each upload gets a fresh boundary.
    const std::string boundary = FlickrUUIDString();
    std::string head;
    // Each signed pair becomes its own form-data part before the photo part.
    for (const auto& [name, value] : pairs)
        head.append("--")
            .append(boundary)
            .append("\r\nContent-Disposition: form-data; name=\"")
            .append(name)
            .append("\"\r\n\r\n")
            .append(value)
            .append("\r\n");
    // An empty suggested filename is replaced by a new UUID.
    head += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"" +
            (suggestedFilename.empty() ? FlickrUUIDString() : suggestedFilename) + "\"\r\n";
    head += "Content-Type: " + MIMEType + "\r\n\r\n";
    const std::string tail = "\r\n--" + boundary + "--";
    if (!writeUploadFile(imageStream, head, tail)) return false;

    auto body = platform::net::RequestBody::fromFile(uploadTempFilePath_);
    // A body without a known length is sent with size 0.
    const uint64_t size = body && body->length() ? *body->length() : 0;
    kind_ = FlickrCallKind::Rest;
    http_->setContentType("multipart/form-data; boundary=" + boundary);
    // When the body can't be made or the send doesn't start, the file is removed. On success it
    // stays until the reply.
    if (!body || !http_->performMethod("POST", platform::net::Url::parse(upload), body, size)) {
        removeUploadFile();
        return false;
    }
    return true;
}

bool FlickrAPIRequest::writeUploadFile(const platform::net::RequestBodyRef& imageStream, const std::string& head,
                                       const std::string& tail) {
    // Any earlier file is removed first. The new name is the prefix plus a UUID under the
    // temporary directory.
    removeUploadFile();
    const std::string path =
        platform::FileUtil::join(platform::Paths::temporaryDirectory(),
                                 std::string(kFlickrAPIRequestUploadTempFilePrefix) + "." + FlickrUUIDString());
    // O_EXCL refuses an existing path, and mode 0600 limits the file to its owner.
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid()) return false;
    // The path is recorded as soon as the file exists, so every failure below can remove it.
    uploadTempFilePath_ = path;
    // The stream is rewound so the whole image is copied even if it was read before.
    bool written = platform::FileUtil::writeAll(fd.get(), head) && imageStream->rewind();
    std::string chunk(kFlickrUploadCopyChunk, '\0');
    while (written) {
        // A read of 0 ends the copy. A negative read counts as a failure.
        const long n = imageStream->read(chunk.data(), chunk.size());
        if (n == 0) break;
        written =
            n > 0 && platform::FileUtil::writeAll(fd.get(), std::string_view(chunk.data(), static_cast<size_t>(n)));
    }
    // The close result is checked as well, so a failed flush fails the write.
    written = written && platform::FileUtil::writeAll(fd.get(), tail) && fd.close() == 0;
    if (!written) removeUploadFile();
    return written;
}

void FlickrAPIRequest::removeUploadFile() {
    // An empty path means there is nothing to remove. Clearing it after unlink makes repeated
    // calls harmless.
    if (uploadTempFilePath_.empty()) return;
    ::unlink(uploadTempFilePath_.c_str());
    uploadTempFilePath_.clear();
}

bool FlickrAPIRequest::fetchOAuthRequestTokenWithCallbackURL(const std::string& callbackURL) {
    if (isRunning()) return false;
    http_->setSessionInfo(Value("FetchOAuthRequestToken"));
    const std::string url = context_->oauthURLFromBaseURL(context_->OAuthEndpoint() + "request_token", "GET",
                                                          {{"oauth_callback", callbackURL}});
    return perform("GET", url, std::nullopt, std::nullopt, FlickrCallKind::RequestToken);
}

bool FlickrAPIRequest::fetchOAuthAccessTokenWithRequestToken(const std::string& requestToken,
                                                             const std::string& verifier) {
    if (isRunning()) return false;
    http_->setSessionInfo(Value("FetchOAuthAccessToken"));
    // The request token is passed as "oauth_token" and overrides the stored token. The signing key
    // uses whatever token secret the context holds.
    const std::string url =
        context_->oauthURLFromBaseURL(context_->OAuthEndpoint() + "access_token", "GET",
                                      {{"oauth_token", requestToken}, {"oauth_verifier", verifier}});
    return perform("GET", url, std::nullopt, std::nullopt, FlickrCallKind::AccessToken);
}

void FlickrAPIRequest::cancel() {
    // The cancel sends no delegate message and leaves kind_ unchanged.
    http_->cancelWithoutDelegateMessage();
    removeUploadFile();
}

void FlickrAPIRequest::httpRequestSentBytes(WebHTTPRequest&, uint64_t sent, uint64_t total) {
    // Progress is reported only for uploads, which are the only calls with a temporary file path.
    if (uploadTempFilePath_.empty()) return;
    if (auto delegate = delegate_.lock()) delegate->flickrAPIRequestImageUploadSentBytes(*this, sent, total);
}

void FlickrAPIRequest::httpRequestDidComplete(WebHTTPRequest& request) {
    const auto keep = selfAs<FlickrAPIRequest>();
    // The body is detached from the HTTP request, and keep holds this request through the delegate
    // calls.
    const std::string body = request.getReceivedDataAndDetachFromRequest();
    if (kind_ == FlickrCallKind::Rest) answerRest(body);
    else answerToken(body);
}

void FlickrAPIRequest::answerRest(const std::string& body) {
    const platform::DictRef mapped = FlickrXMLMapper::dictionaryMappedFromXMLData(body);
    const Value rsp = mapped ? (*mapped)["rsp"] : Value();
    // Success needs "rsp" to be a dictionary whose "stat" is the string "ok". The delegate then
    // receives that "rsp" dictionary.
    if (rsp.isDictionary() && rsp["stat"].isString() && rsp["stat"].str() == "ok") {
        removeUploadFile();
        if (auto delegate = delegate_.lock()) delegate->flickrAPIRequestDidComplete(*this, rsp.dict());
        return;
    }
    const Value err = rsp["err"];
    const std::string code = err["code"].isString() ? err["code"].str() : std::string();
    // A reply without an error code counts as malformed XML.
    if (code.empty()) {
        failWith(flickrClientError(kFlickrAPIRequestFaultyXMLResponseError, nullptr));
        return;
    }
    platform::DictRef info;
    if (err["msg"].isString()) info = platform::Dictionary::of({{platform::kLocalizedFailureReasonKey, err["msg"]}});
    // The string code becomes the error code, and "msg", when it is a string, becomes the failure
    // reason.
    failWith(platform::Error::make(kFlickrAPIReturnedErrorDomain, Value(code).intValue(), info));
}

void FlickrAPIRequest::answerToken(const std::string& body) {
    const auto fields = FlickrParsedQueryDictionary(body);
    const auto field = [&](std::string_view name) {
        const Value value = fields && *fields ? (**fields)[name] : Value();
        // Each field passes through credentialText under its own name. Missing, non-string or
        // rejected values become empty.
        return value.isString() ? platform::security::credentialText(value.str(), name).value_or("") : std::string();
    };
    const std::string token = field("oauth_token");
    const std::string secret = field("oauth_token_secret");
    // Both token and secret are required. Otherwise the raw body is reported as an OAuth error.
    if (token.empty() || secret.empty()) {
        failWith(platform::Error::make(kFlickrAPIRequestErrorDomain, kFlickrAPIRequestOAuthError,
                                       platform::Dictionary::of({{"OAuthError", Value(body)}})));
        return;
    }
    auto delegate = delegate_.lock();
    if (!delegate) return;
    // kind_ chooses the callback. The access-token callback adds the user fields, which are empty
    // when absent.
    if (kind_ == FlickrCallKind::RequestToken)
        delegate->flickrAPIRequestDidObtainOAuthRequestToken(*this, token, secret);
    else
        delegate->flickrAPIRequestDidObtainOAuthAccessToken(*this, token, secret, field("fullname"), field("username"),
                                                            field("user_nsid"));
}

void FlickrAPIRequest::httpRequestDidFailWithError(WebHTTPRequest&, const platform::ErrorRef& error) {
    const auto keep = selfAs<FlickrAPIRequest>();
    const std::string text = error ? error->localizedDescription() : std::string();
    // Transport errors are matched by their localized description. Anything else, including a null
    // error, is reported as unknown.
    if (text == kWebHTTPRequestConnectionLost)
        failWith(flickrClientError(kFlickrAPIRequestConnectionError, "Network connection error"));
    else if (text == kWebHTTPRequestTimeout)
        failWith(flickrClientError(kFlickrAPIRequestTimeoutError, "Request timeout"));
    else failWith(flickrClientError(kFlickrAPIRequestUnknownError, "Unknown error"));
}

void FlickrAPIRequest::failWith(const platform::ErrorRef& error) {
    // The upload file is removed before the delegate hears the failure.
    removeUploadFile();
    if (auto delegate = delegate_.lock()) delegate->flickrAPIRequestDidFail(*this, error);
}

}  // namespace sns::clients::flickr
