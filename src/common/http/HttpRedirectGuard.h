#pragma once
// What a request that carries secrets asks of every redirect it is sent, set by the layer that
// put the secrets in (none by default: every redirect is followed as the client does). The
// client drops "Authorization" and "Cookie" on a redirect to another origin; the guard names
// the layer's own credential headers to drop with them, and checks each new address before
// anything goes there: a refused one is not followed, and the request fails with the guard's
// error (the one the layer gives when asked to send there directly).
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/network/Url.h"

namespace common::http {

struct HttpRedirectGuard {
    // Header names (any case) that carry credentials of the request's own origin.
    std::vector<std::string> credentialHeaders;
    // Null to follow a redirect to the address; else the error the request fails with, unsent.
    std::function<platform::ErrorRef(const platform::net::Url&)> refusal;
};

}  // namespace common::http
