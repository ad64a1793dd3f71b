/*
 * Builds BackendCall descriptions through three factories and reads a finished request through
 * BackendReply, which takes status, bytes and text straight from the wrapped HttpRequest. JSON is
 * decoded at most once and kept, and every success test goes through isHttpSuccess, so a failed
 * load never counts as 2xx whatever status the request reports.
 */
#include "src/app/core/BackendCall.h"

#include "platform/foundation/Format.h"
#include "src/app/core/AsyncLoader.h"
#include "src/common/http/HttpRequest.h"

namespace app::core {

BackendCall BackendCall::get(std::string url) {
    BackendCall call;
    call.url = std::move(url);
    return call;
}

BackendCall BackendCall::formPost(std::string url, const platform::DictRef& fields) {
    // Starts from get so the address is set the same way; a null fields dictionary still gives a
    // Form body, just with no fields.
    BackendCall call = get(std::move(url));
    call.body = Body::Form;
    if (fields)
        for (const auto& entry : *fields) call.form.emplace_back(entry.key, entry.value);
    return call;
}

BackendCall BackendCall::rawPost(std::string url, std::string body) {
    BackendCall call = get(std::move(url));
    call.body = Body::Raw;
    call.rawBody = std::move(body);
    return call;
}

BackendReply::BackendReply(common::http::HttpRequestRef request, bool failed)
    : request_(std::move(request)), failed_(failed) {}

platform::ErrorRef BackendReply::failure() const { return failed_ ? request_->error() : nullptr; }

int BackendReply::status() const { return request_->responseStatusCode(); }

bool BackendReply::isHttpSuccess() const { return !failed_ && isHttpSuccessStatus(status()); }

std::optional<std::string> BackendReply::body() const { return request_->responseData(); }

std::optional<std::string> BackendReply::text() const { return request_->responseString(); }

const platform::Value& BackendReply::json() const {
    // A failed load keeps an absent value without touching the body, so later calls neither decode
    // nor try again.
    if (!json_) json_ = failed_ ? platform::Value() : AsyncLoader::jsonFromResponse(*request_);
    return *json_;
}

platform::Value BackendReply::acceptedJson() const { return isHttpSuccess() ? json() : platform::Value(); }

platform::ErrorRef BackendReply::statusError(const char* domain) const {
    return platform::Error::make(domain, status(), platform::fmt("HTTP status %d", status()));
}

platform::ErrorRef BackendReply::jsonRefusal(const char* domain) const {
    // Checked in this order, so a 404 reply whose body is valid JSON is refused as "HTTP status
    // 404" rather than accepted.
    if (failed_) return request_->error();
    if (!isHttpSuccess()) return statusError(domain);
    if (json().isAbsent()) return platform::Error::make(domain, status(), "The reply is not JSON");
    return nullptr;
}

}  // namespace app::core
