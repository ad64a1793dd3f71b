#include "src/common/http/HttpInputStream.h"

#include "src/common/http/HttpRequest.h"

namespace common::http {

using platform::net::RequestBody;

std::shared_ptr<HttpInputStream> HttpInputStream::inputStreamWithFileAtPath(const std::string& path,
                                                                           const std::shared_ptr<HttpRequest>& request) {
    auto file = RequestBody::fromFile(path);
    if (!file) return nullptr;
    return std::shared_ptr<HttpInputStream>(new HttpInputStream(std::move(file), request));
}

std::shared_ptr<HttpInputStream> HttpInputStream::inputStreamWithData(std::string data,
                                                                     const std::shared_ptr<HttpRequest>& request) {
    return std::shared_ptr<HttpInputStream>(new HttpInputStream(RequestBody::fromData(std::move(data)), request));
}

std::mutex& HttpInputStream::readLock() {
    static std::mutex* m = new std::mutex();
    return *m;
}

long HttpInputStream::read(char* buffer, size_t maxLength) {
    {
        // One throttling decision at a time across every sending request.
        std::lock_guard lock(readLock());
        if (HttpRequest::isBandwidthThrottled()) {
            unsigned long maxLength2 = HttpRequest::maxUploadReadLength();
            if (maxLength2 <= maxLength) maxLength = maxLength2 == 0 ? 1 : maxLength2;
            if (auto r = request()) r->performThrottling();
        }
    }
    long n = stream_->read(buffer, maxLength);
    if (n > 0) HttpRequest::incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(n));
    return n;
}

std::optional<uint64_t> HttpInputStream::length() const { return stream_->length(); }

bool HttpInputStream::rewind() { return stream_->rewind(); }

platform::ErrorRef HttpInputStream::error() const { return stream_->error(); }

}  // namespace common::http
