/*
 * Builds one call to the provider's API, sends it and reports the outcome to a weakly held
 * delegate. A request is made by requestWithURL or requestWithAccessToken. connect turns its URL,
 * method, parameters and post type into an HTTP request: parameters go into the query for GET and
 * into a URL-encoded or multipart body for POST. The exchange's blocks hold the request weakly and
 * meet in exchangeEnded, which hands the reply to handleResponseData. That method parses the reply
 * as JSON and turns both malformed JSON and a reply carrying an error_code other than 200 into
 * errors, and every failure ends in failedWithError.
 */
#include "src/sns/clients/sina/SinaRequest.h"

#include "platform/crypto/Digest.h"
#include "platform/crypto/Random.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIImage.h"
#include "src/common/http/HttpRequestError.h"
#include "src/common/http/HttpResponseText.h"
#include "src/common/json/StrictJSON.h"
#include "src/sns/clients/sina/SinaTransportPolicy.h"
#include "src/sns/connectorkit/ServiceTransportPolicy.h"
#include "src/sns/sharing/oauth/StringAdditions.h"
#include "src/sns/sharing/plumbing/MutableURLRequest.h"
#include "src/sns/sharing/plumbing/URLRequestExchange.h"

namespace sns::clients::sina {

using platform::DictRef;
using platform::ErrorRef;
using platform::Value;

namespace {

constexpr double kSinaRequestTimeout = 180;
constexpr size_t kSinaBoundaryRandomBytes = 16;

// A parameter's text: a string, or a secret's text; none for anything else.
const std::string* sinaParamText(const Value& value) {
    if (value.isString()) return &value.str();
    // A Secret value is revealed at the point where the query or body is written.
    if (auto secret = value.as<platform::Secret>()) return &secret->reveal();
    return nullptr;
}

// A name that cannot break out of its header line or its quotes.
bool sinaFieldNameFits(const std::string& name) { return name.find_first_of("\r\n\"") == std::string::npos; }

struct SinaFilePart {
    std::string name;
    std::string head;  // Content-Disposition and Content-Type lines and the blank line
    std::string bytes;
};

std::optional<SinaFilePart> sinaFilePart(const std::string& name, const Value& value) {
    // Raw data becomes a part without a filename; an image is sent as its PNG bytes under the
    // filename "file.png".
    if (value.isData())
        return SinaFilePart{name,
                            "Content-Disposition: form-data; name=\"" + name +
                                "\"\r\nContent-Type: content/unknown\r\nContent-Transfer-Encoding: binary\r\n\r\n",
                            value.bytes()};
    if (auto image = value.as<platform::ui::UIImage>())
        return SinaFilePart{name,
                            "Content-Disposition: form-data; name=\"" + name +
                                "\"; filename=\"file.png\"\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: "
                                "binary\r\n\r\n",
                            platform::ui::UIImagePNGRepresentation(image)};
    return std::nullopt;
}

}  // namespace

SinaRequestRef SinaRequest::requestWithURL(std::string url, std::string httpMethod, DictRef params, int postDataType,
                                           DictRef httpHeaderFields, const platform::ObjectRef& delegate) {
    SinaRequestRef request(new SinaRequest());
    request->url_ = std::move(url);
    request->httpMethod_ = std::move(httpMethod);
    request->params_ = std::move(params);
    request->postDataType_ = postDataType;
    request->httpHeaderFields_ = std::move(httpHeaderFields);
    // The boundary is "----tvapp" followed by 32 hex characters drawn from 16 random bytes.
    request->boundary_ =
        "----tvapp" + platform::crypto::toHex(platform::crypto::Random::bytes(kSinaBoundaryRandomBytes));
    request->delegate_ = delegate;
    return request;
}

SinaRequestRef SinaRequest::requestWithAccessToken(const platform::Secret& accessToken, std::string url,
                                                   std::string httpMethod, const DictRef& params, int postDataType,
                                                   DictRef httpHeaderFields, const platform::ObjectRef& delegate) {
    DictRef withToken = params ? params->mutableCopy() : platform::Dictionary::make();
    // The token goes in as a Secret value, so it stays wrapped until sinaParamText writes it into
    // the query or body; with no params the dictionary holds the token alone.
    withToken->set("access_token", Value(platform::Secret::make(accessToken.reveal())));
    return requestWithURL(std::move(url), std::move(httpMethod), withToken, postDataType, std::move(httpHeaderFields),
                          delegate);
}

SinaRequest::~SinaRequest() {
    // Releasing a request while its exchange is still running cancels that exchange.
    if (connection_) connection_->clearDelegatesAndCancel();
}

std::string SinaRequest::serializeURL(const std::string& url, const DictRef& params, const std::string& httpMethod) {
    if (httpMethod != "GET") return url;
    const auto parsed = platform::net::Url::parse(url);
    // If the address does not parse, any literal '?' in it decides whether "&" or "?" is used.
    const bool hasQuery = parsed ? parsed->query().has_value() : url.find('?') != std::string::npos;
    return url + (hasQuery ? "&" : "?") + stringFromDictionary(params);
}

std::string SinaRequest::stringFromDictionary(const DictRef& params) {
    std::string out;
    if (!params) return out;
    for (const auto& entry : *params) {
        const std::string* text = sinaParamText(entry.value);
        // Anything other than a string or a Secret, such as data or an image, is left out; keys
        // are written as they stand and only values are encoded.
        if (!text) continue;
        if (!out.empty()) out += '&';
        out += entry.key + "=" + sharing::oauth::URLEncodedString(*text);
    }
    return out;
}

void SinaRequest::appendUTF8Body(std::string& body, const std::string& text) { body += text; }

std::optional<std::string> SinaRequest::postBody() const {
    std::string body;
    // A normal post body is the same key=value text that a GET query would carry.
    if (postDataType_ == kSinaRequestPostDataTypeNormal) {
        appendUTF8Body(body, stringFromDictionary(params_));
        return body;
    }
    // A post type that is neither normal nor multipart sends an empty body.
    if (postDataType_ != kSinaRequestPostDataTypeMultipart) return body;
    const std::string opening = "--" + boundary_ + "\r\n";
    const std::string between = "\r\n" + opening;
    const std::string closing = "\r\n--" + boundary_ + "--\r\n";
    std::vector<SinaFilePart> files;
    appendUTF8Body(body, opening);
    if (params_) {
        for (const auto& entry : *params_) {
            // One unfit key fails the whole body, and connect then reports an error instead of
            // sending.
            if (!sinaFieldNameFits(entry.key)) return std::nullopt;
            if (auto file = sinaFilePart(entry.key, entry.value)) {
                // File parts are held back and written after every text part, whatever their place
                // in the dictionary; values that are neither a file nor text are dropped.
                files.push_back(std::move(*file));
            } else if (const std::string* text = sinaParamText(entry.value)) {
                appendUTF8Body(body, "Content-Disposition: form-data; name=\"" + entry.key + "\"\r\n\r\n" + *text +
                                         "\r\n" + opening);
            }
        }
    }
    // Trace with boundary B and one text field status=hi: the body is "--B\r\n", then the field's
    // header, then "hi\r\n--B\r\n". The trailing "--B\r\n" is cut and "--B--\r\n" is added, so the
    // body ends "hi\r\n--B--\r\n". With no params at all the body is just "--B--\r\n".
    if (files.empty()) {
        // No file part: the last opening line becomes the closing one.
        body.resize(body.size() - opening.size());
        appendUTF8Body(body, "--" + boundary_ + "--\r\n");
        return body;
    }
    // The body already ends in an opening line, so the first file starts straight with its header;
    // each later file follows "\r\n--B\r\n", and the last one ends with "\r\n--B--\r\n".
    for (size_t i = 0; i < files.size(); ++i) {
        appendUTF8Body(body, files[i].head);
        body += files[i].bytes;
        appendUTF8Body(body, i + 1 == files.size() ? closing : between);
    }
    return body;
}

SinaRequestDelegate* SinaRequest::delegateRole(platform::ObjectRef& holder) const {
    // holder keeps the delegate alive for the length of the call; the result is null when the
    // delegate is gone or is not a SinaRequestDelegate.
    holder = delegate_.lock();
    return dynamic_cast<SinaRequestDelegate*>(holder.get());
}

void SinaRequest::connect() {
    const std::string address = serializeURL(url_, params_, httpMethod_);
    const auto parsed = platform::net::Url::parse(address);
    // Failures found before sending are posted to the main run loop, so the delegate hears of them
    // only after connect has returned.
    if (!parsed || !parsed->isAbsolute()) return failSoon(common::http::HttpRequestError::unableToCreateRequest());
    // The address, its query and any token in it included, is sent only where SinaTransportPolicy
    // allows secrets.
    if (!SinaTransportPolicy::maySendSecretsTo(*parsed)) return failSoon(SinaTransportPolicy::insecureTransportError());
    auto request = sharing::MutableURLRequest::requestWithURL(parsed);
    request->setCachePolicy(sharing::MutableURLRequest::CachePolicy::ReloadIgnoringLocalCacheData);
    request->setTimeoutInterval(kSinaRequestTimeout);
    request->setHTTPMethod(httpMethod_);
    if (httpMethod_ == "POST") {
        const std::optional<std::string> body = postBody();
        if (!body)
            return failSoon(common::http::HttpRequestError::make(common::http::UnableToCreateRequestErrorType,
                                                                 "A multipart field name holds CR, LF or a quote"));
        // A multipart post always names its boundary; a normal post is labelled URL-encoded only
        // when its body is not empty.
        if (postDataType_ == kSinaRequestPostDataTypeMultipart)
            request->setValueForHTTPHeaderField("multipart/form-data; boundary=" + boundary_, "Content-Type");
        else if (!body->empty())
            request->setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
        request->setHTTPBody(*body);
    }
    // The caller's headers are set after the body's Content-Type, and only string values among
    // them are used.
    if (httpHeaderFields_)
        for (const auto& field : *httpHeaderFields_)
            if (field.value.isString()) request->setValueForHTTPHeaderField(field.value.str(), field.key);
    // Connecting again cancels an exchange that is still running.
    if (connection_) connection_->clearDelegatesAndCancel();
    connection_ = sharing::URLRequestExchange::httpRequestFor(*request);
    connection_->setMaxBodyInMemory(sns::services::kServiceReplyMaxBytes);
    // The blocks hold the request weakly, so the connection does not keep the request alive, and a
    // released request's blocks do nothing.
    const std::weak_ptr<SinaRequest> weak = selfAs<SinaRequest>();
    connection_->setHeadersReceivedBlock([weak](const DictRef&) {
        auto self = weak.lock();
        // A headers callback after the exchange has ended or been disconnected finds connection_
        // empty and is ignored.
        if (!self || !self->connection_) return;
        platform::ObjectRef holder;
        if (auto* d = self->delegateRole(holder))
            d->requestDidReceiveResponse(*self, sharing::URLRequestExchange::responseOf(*self->connection_));
    });
    connection_->setCompletionBlock([weak] {
        if (auto self = weak.lock()) self->exchangeEnded(true);
    });
    connection_->setFailedBlock([weak] {
        if (auto self = weak.lock()) self->exchangeEnded(false);
    });
    connection_->startAsynchronous();
}

void SinaRequest::exchangeEnded(bool answered) {
    // keep holds the request alive while its delegate is told, even if the delegate drops its last
    // reference during the call.
    const SinaRequestRef keep = selfAs<SinaRequest>();
    common::http::HttpRequestRef connection = std::move(connection_);
    connection_.reset();
    // Because connection_ is moved out first, a second ending, or one that arrives after
    // disconnect, finds nothing and returns.
    if (!connection) return;
    if (!answered) {
        // A failure that carries no error of its own is reported as a connection failure.
        failedWithError(connection->error()
                            ? connection->error()
                            : common::http::HttpRequestError::make(common::http::ConnectionFailureErrorType,
                                                                   common::http::HttpRequestError::kConnectionFailure));
        return;
    }
    // A missing body is handed on as an empty string, and so is text that cannot be read as UTF-8.
    handleResponseData(connection->responseData().value_or(std::string()),
                       common::http::responseUTF8Text(*connection).value_or(std::string()));
}

void SinaRequest::disconnect() {
    if (connection_) connection_->clearDelegatesAndCancel();
    connection_.reset();
    // Dropping the delegate as well means that failures already posted by failSoon find no one to
    // tell.
    delegate_.reset();
}

void SinaRequest::failSoon(const ErrorRef& error) {
    const std::weak_ptr<SinaRequest> weak = selfAs<SinaRequest>();
    // The request is held weakly, so a request released before the post runs reports nothing.
    platform::RunLoop::main().post([weak, error] {
        if (auto self = weak.lock()) self->failedWithError(error);
    });
}

void SinaRequest::handleResponseData(const std::string& rawData, const std::string& utf8Text) {
    platform::ObjectRef holder;
    // The raw bytes reach the delegate before parsing, so it sees them even when the reply then
    // fails.
    if (auto* d = delegateRole(holder)) d->requestDidReceiveRawData(*this, rawData);
    ErrorRef error;
    Value result = parseJSONData(utf8Text, &error);
    if (error) {
        failedWithError(error);
        return;
    }
    if (auto* d = delegateRole(holder))
        d->requestDidFinishLoadingWithResult(*this, result.present() ? result : Value::data(rawData));
}

Value SinaRequest::parseJSONData(const std::string& utf8Text, ErrorRef* error) {
    common::json::StrictJSON json;
    ErrorRef parseError;
    Value result = json.fragmentWithString(utf8Text, &parseError);
    if (parseError) {
        // Malformed JSON becomes an SDK-coded error whose userInfo holds only the parse-error
        // code; whatever was parsed is still returned.
        if (error)
            *error = errorWithCode(kSinaErrorCodeSDK,
                                   platform::Dictionary::of({{kSinaClientErrorCodeKey, kSinaSDKErrorCodeParseError}}));
        return result;
    }
    // Example: {"error_code": 400} gives an interface-coded error that carries the whole reply as
    // its userInfo. {"error_code": 200}, replies without the key and results that are not
    // dictionaries all count as success.
    if (result.isDictionary() && result.dict()->has("error_code") && result["error_code"].intValue() != 200) {
        if (error) *error = errorWithCode(kSinaErrorCodeInterface, result.dict());
    }
    return result;
}

ErrorRef SinaRequest::errorWithCode(long code, DictRef userInfo) {
    return platform::Error::make(kSinaClientErrorDomain, code, std::move(userInfo));
}

void SinaRequest::failedWithError(const ErrorRef& error) {
    platform::ObjectRef holder;
    // If the delegate is gone or does not take the delegate role, the failure is dropped.
    if (auto* d = delegateRole(holder)) d->requestDidFailWithError(*this, error);
}

}  // namespace sns::clients::sina
