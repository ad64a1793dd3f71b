#include "src/common/http/HttpInputStream.h"

#include "platform/foundation/NoDestructor.h"
#include "src/common/http/HttpRequestEngine.h"

namespace common::http {

using platform::net::RequestBody;

std::shared_ptr<HttpInputStream> HttpInputStream::inputStreamWithFileAtPath(
    const std::string& path, const std::shared_ptr<HttpRequest>& request) {
    auto file = RequestBody::fromFile(path);
    if (!file) return nullptr;
    return std::shared_ptr<HttpInputStream>(new HttpInputStream(std::move(file), request));
}

std::shared_ptr<HttpInputStream> HttpInputStream::inputStreamWithData(std::string data,
                                                                      const std::shared_ptr<HttpRequest>& request) {
    return std::shared_ptr<HttpInputStream>(new HttpInputStream(RequestBody::fromData(std::move(data)), request));
}

platform::Mutex& HttpInputStream::readLock() {
    static platform::NoDestructor<platform::Mutex> m(lock_order::kUploadRead);
    return *m;
}

// One throttling decision at a time across every sending request, under the read lock. Reads
// come from the stream on the request's thread, so the request's engine decides without any
// lock of the request's.
bool HttpInputStream::throttle(size_t& maxLength) {
    // Unthrottled sending takes no lock at all.
    if (!HttpRequest::isBandwidthThrottled()) return false;
    const std::shared_ptr<HttpRequest> r = request();
    platform::MutexLock lock(readLock());
    if (!HttpRequest::isBandwidthThrottled()) return false;
    unsigned long allowed = HttpRequest::maxUploadReadLength();
    if (allowed <= maxLength) maxLength = allowed == 0 ? 1 : allowed;
    if (!r) return false;
    // A paused request's stream must not pull the body: the stream keeps sending while
    // unscheduled, so it is told to ask again later.
    return HttpRequestEngine::throttleUpload(*r);
}

long HttpInputStream::read(char* buffer, size_t maxLength) {
    if (throttle(maxLength)) return platform::net::RequestBody::kWouldBlock;
    long n = stream_->read(buffer, maxLength);
    if (n > 0) HttpRequest::incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(n));
    return n;
}

std::optional<uint64_t> HttpInputStream::length() const { return stream_->length(); }

bool HttpInputStream::rewind() { return stream_->rewind(); }

platform::ErrorRef HttpInputStream::error() const { return stream_->error(); }

}  // namespace common::http
