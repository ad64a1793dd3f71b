#pragma once
// What a response head says about its body's length, read strictly: the body a client must
// see in full before the exchange counts as done. A length that is not a plain decimal below
// 2^63, or two fields that disagree, make the head invalid rather than being clamped.
#include <cstdint>
#include <string_view>

namespace platform::net {

class HttpMessage;

struct HttpBodyLength {
    enum class Kind {
        Unknown,  // no length: the body ends with the connection or its chunks
        Exact,    // exactly `bytes` body bytes follow the head
        Invalid,  // a Content-Length that cannot be trusted
    };
    Kind kind = Kind::Unknown;
    uint64_t bytes = 0;

    // For the response `response` to a request with `method`.
    static HttpBodyLength of(const HttpMessage& response, std::string_view method);
};

}  // namespace platform::net
