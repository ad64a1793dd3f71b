#pragma once
// The stream a request's body is sent from. It wraps a stream over the body bytes or the body
// file; every read passes through it so the class-wide upload bandwidth limit can shorten
// reads and pause the request, and every byte sent is counted against the last second.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Mutex.h"
#include "platform/network/HttpReadStream.h"

namespace common::http {

class HttpRequest;

class HttpInputStream : public platform::net::RequestBody {
public:
    // Null when the file cannot be opened.
    static std::shared_ptr<HttpInputStream> inputStreamWithFileAtPath(const std::string& path,
                                                                      const std::shared_ptr<HttpRequest>& request);
    static std::shared_ptr<HttpInputStream> inputStreamWithData(std::string data,
                                                                const std::shared_ptr<HttpRequest>& request);

    // The throttled read: shortened to what the upload limit allows, and kWouldBlock while
    // throttling holds the request back.
    long read(char* buffer, size_t maxLength) override;
    // Passed to the wrapped stream.
    std::optional<uint64_t> length() const override;
    bool rewind() override;
    platform::ErrorRef error() const override;

    platform::net::RequestBodyRef stream() const { return stream_; }
    void setStream(platform::net::RequestBodyRef stream) { stream_ = std::move(stream); }
    std::shared_ptr<HttpRequest> request() const { return request_.lock(); }
    void setRequest(const std::shared_ptr<HttpRequest>& request) { request_ = request; }

private:
    HttpInputStream(platform::net::RequestBodyRef stream, const std::shared_ptr<HttpRequest>& request)
        : stream_(std::move(stream)), request_(request) {}
    static platform::Mutex& readLock();
    // True when the request is held back by throttling; cuts `maxLength` to the allowance.
    bool throttle(size_t& maxLength);

    platform::net::RequestBodyRef stream_;
    std::weak_ptr<HttpRequest> request_;
};

}  // namespace common::http
