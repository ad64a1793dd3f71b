/*
 * Keeps a request's header fields as an ordered list of name-value pairs whose names are stored in
 * the platform's canonical spelling. Each look-up and each change canonicalises the given name the
 * same way, so any spelling of a name reaches the same field.
 */
#include "src/sns/sharing/plumbing/MutableURLRequest.h"

#include <algorithm>

#include "platform/network/HttpMessage.h"

namespace sns::sharing {

std::shared_ptr<MutableURLRequest> MutableURLRequest::requestWithURL(std::optional<platform::net::Url> url) {
    // The constructor is protected, so std::make_shared cannot call it and the object is allocated
    // with new instead.
    std::shared_ptr<MutableURLRequest> r(new MutableURLRequest());
    r->setURL(std::move(url));
    return r;
}

std::optional<std::string> MutableURLRequest::valueForHTTPHeaderField(std::string_view name) const {
    const std::string canonical = platform::net::canonicalHeaderName(name);
    for (const auto& [n, v] : headers_)
        if (n == canonical) return v;
    return std::nullopt;
}

void MutableURLRequest::setValueForHTTPHeaderField(std::optional<std::string> value, std::string_view name) {
    const std::string canonical = platform::net::canonicalHeaderName(name);
    // The field is found before anything changes, so a new value keeps the field's place, a
    // removal drops only that field, and a name never appears twice.
    auto it = std::find_if(headers_.begin(), headers_.end(), [&](const auto& h) { return h.first == canonical; });
    if (!value) {
        if (it != headers_.end()) headers_.erase(it);
        return;
    }
    if (it != headers_.end()) {
        it->second = std::move(*value);
        return;
    }
    headers_.emplace_back(canonical, std::move(*value));
}

}  // namespace sns::sharing
