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
    bool paused = false;
    {
        // One throttling decision at a time across every sending request.
        std::lock_guard lock(readLock());
        if (HttpRequest::isBandwidthThrottled()) {
            unsigned long allowed = HttpRequest::maxUploadReadLength();
            if (allowed <= maxLength) maxLength = allowed == 0 ? 1 : allowed;
            if (auto r = request()) {
                std::lock_guard requestLock(r->cancelledLock_);
                r->performThrottling();
                // A paused request's stream must not pull the body: the stream keeps sending
                // while unscheduled, so it is told to ask again later.
                paused = r->readStream_ && !r->readStreamIsScheduled_;
            }
        }
    }
    if (paused) return platform::net::RequestBody::kWouldBlock;
    long n = stream_->read(buffer, maxLength);
    if (n > 0) HttpRequest::incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(n));
    return n;
}

std::optional<uint64_t> HttpInputStream::length() const { return stream_->length(); }

bool HttpInputStream::rewind() { return stream_->rewind(); }

platform::ErrorRef HttpInputStream::error() const { return stream_->error(); }

}  // namespace common::http
