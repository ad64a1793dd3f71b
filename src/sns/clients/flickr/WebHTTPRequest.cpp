/*
 * Drives one HTTP exchange at a time on the current run loop. performMethod records the method and
 * body in exchange_, and openStream builds the message and schedules an HttpReadStream whose
 * events come back through handleEvent. Repeating trackers watch for a stall in sending and then
 * in receiving. Redirects reopen a new stream on the same exchange, and the body is either
 * buffered in receivedData_ or handed to the delegate chunk by chunk. finish, fail and cancel each
 * run cleanUp before messaging the delegate, and callbacks hold only weak references.
 */
#include "src/sns/clients/flickr/WebHTTPRequest.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/network/SystemProxySettings.h"

namespace sns::clients::flickr {

namespace {

using platform::net::StreamEvent;

// The period of both trackers in seconds, and also the longest single run-loop pass in
// waitUntilDone.
constexpr double kWebHTTPTrackerInterval = 1.0;
// Counted over the whole exchange. When a redirect arrives with the count already at 10, it is not
// followed, and that response is treated as the final one.
constexpr int kWebHTTPMaxRedirects = 10;

// The caller's stream with the size the caller gave (none: sent chunked).
class WebHTTPStreamBody final : public platform::net::RequestBody {
public:
    WebHTTPStreamBody(platform::net::RequestBodyRef inner, std::optional<uint64_t> size)
        : inner_(std::move(inner)), size_(size) {}
    std::optional<uint64_t> length() const override { return size_; }
    long read(char* buffer, size_t maxLength) override { return inner_->read(buffer, maxLength); }
    bool rewind() override { return inner_->rewind(); }
    platform::ErrorRef error() const override { return inner_->error(); }

private:
    platform::net::RequestBodyRef inner_;
    std::optional<uint64_t> size_;
};

}  // namespace

std::shared_ptr<WebHTTPRequest> WebHTTPRequest::create() { return std::shared_ptr<WebHTTPRequest>(new WebHTTPRequest); }

WebHTTPRequest::~WebHTTPRequest() { cleanUp(); }

bool WebHTTPRequest::performMethod(const std::string& method, const std::optional<platform::net::Url>& url,
                                   const std::optional<std::string>& data) {
    // Replaces all earlier exchange state and resets the redirect count. An absent or empty body
    // sends no Content-Length, and progress is then reported against a total of 0.
    if (!url || isRunning()) return false;
    exchange_ = {.method = method, .data = data.value_or(""), .body = nullptr, .size = 0, .redirects = 0};
    requestBodySize_ = data ? data->size() : 0;
    return start(*url);
}

bool WebHTTPRequest::performMethod(const std::string& method, const std::optional<platform::net::Url>& url,
                                   platform::net::RequestBodyRef stream, uint64_t size) {
    if (!url || !stream || isRunning()) return false;
    // A size of 0 or kWebHTTPUnknownSize counts as unknown. The wrapped body then reports no
    // length, no Content-Length is set, and progress totals stay kWebHTTPUnknownSize.
    const bool known = size > 0 && size < kWebHTTPUnknownSize;
    exchange_ = {.method = method,
                 .data = {},
                 .body = std::make_shared<WebHTTPStreamBody>(std::move(stream),
                                                             known ? std::optional<uint64_t>(size) : std::nullopt),
                 .size = known ? size : 0,
                 .redirects = 0};
    requestBodySize_ = known ? size : kWebHTTPUnknownSize;
    return start(*url);
}

platform::net::HttpMessageRef WebHTTPRequest::messageFor(const platform::net::Url& url) const {
    auto message = platform::net::HttpMessage::createRequest(exchange_.method, url);
    if (!message) return nullptr;
    if (userAgent_) message->setHeaderField("User-Agent", *userAgent_);
    if (contentType_) message->setHeaderField("Content-Type", *contentType_);
    // Buffered data wins. A streamed body only supplies its Content-Length here, and its bytes
    // come from the body handed to HttpReadStream.
    if (!exchange_.data.empty()) {
        message->setHeaderField("Content-Length", std::to_string(exchange_.data.size()));
        message->setBody(exchange_.data);
    } else if (exchange_.size > 0) {
        message->setHeaderField("Content-Length", std::to_string(exchange_.size));
    }
    // Caller header fields are applied after the built-in ones, each value as its description()
    // text.
    if (requestHeader_)
        for (const auto& field : *requestHeader_) message->setHeaderField(field.key, field.value.description());
    return message;
}

bool WebHTTPRequest::openStream(const platform::net::Url& url) {
    auto message = messageFor(url);
    const auto proxies = platform::net::SystemProxySettings::proxiesForURL(url);
    // A proxy script is not evaluated here, and never gone around.
    if (!message || !proxies ||
        (!proxies->empty() && proxies->front().kind == platform::net::ProxyEntry::Kind::AutoConfigurationScript))
        return false;
    // A redirect reopens with the same body object, so it must return to its start. A body that
    // cannot rewind makes the open fail.
    if (exchange_.body && !exchange_.body->rewind()) return false;
    auto stream = platform::net::HttpReadStream::create(message, exchange_.body);
    if (!proxies->empty()) {
        const auto& proxy = proxies->front();
        stream->setProxy({.kind = proxy.kind == platform::net::ProxyEntry::Kind::Socks
                                      ? platform::net::ProxySettings::Kind::Socks
                                      : platform::net::ProxySettings::Kind::Http,
                          .host = proxy.host,
                          .port = proxy.port});
    }
    // A weak capture keeps the stream from holding the request alive, and events arriving after
    // destruction are dropped.
    std::weak_ptr<WebHTTPRequest> weak = selfAs<WebHTTPRequest>();
    stream->setClient([weak](platform::net::HttpReadStream& s, StreamEvent event) {
        if (auto self = weak.lock()) self->handleEvent(s, event);
    });
    stream->schedule(platform::RunLoop::current(), platform::RunLoop::kCommonModes);
    // Response state is reset for each stream, so bytes from a redirecting response are discarded.
    receivedData_.clear();
    expectedDataLength_ = kWebHTTPUnknownSize;
    headRead_ = false;
    // On failure the new stream is closed and never stored. The caller gets false and the delegate
    // gets no message.
    if (!stream->open()) {
        stream->close();
        return false;
    }
    stream_ = std::move(stream);
    lastSentBytes_ = 0;
    lastSentTime_ = platform::Clock::now();
    // Only the send tracker starts here; receiving is watched once the head has been read.
    if (sendTracker_) sendTracker_->invalidate();
    sendTracker_ = makeTracker(&WebHTTPRequest::sendTrackerTick);
    return true;
}

bool WebHTTPRequest::start(const platform::net::Url& url) {
    if (!openStream(url)) return false;
    // When waiting is set, completion or failure reaches the delegate before performMethod
    // returns.
    if (shouldWaitUntilDone_) waitUntilDone();
    return true;
}

bool WebHTTPRequest::followRedirect(const platform::net::HttpMessage& head) {
    const int status = head.statusCode();
    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    const auto location = head.headerField("Location");
    if (!redirect || !location || exchange_.redirects >= kWebHTTPMaxRedirects) return false;
    const auto& current = stream_->request()->url();
    const auto next = current ? current->resolve(*location) : std::nullopt;
    if (!next || !(next->scheme() == "http" || next->scheme() == "https")) return false;
    ++exchange_.redirects;
    // As browsers do: a 303, and a 301 or 302 after a POST, go on as a GET without a body.
    if (status == 303 || ((status == 301 || status == 302) && exchange_.method == "POST")) {
        // The method and body are cleared, but the redirect count carries over.
        exchange_ = {.method = "GET", .data = {}, .body = nullptr, .size = 0, .redirects = exchange_.redirects};
        requestBodySize_ = 0;
    }
    closeStream();
    // Returns true even when reopening fails. fail has already cleaned up and told the delegate,
    // and readHead must not treat the redirect as a final answer.
    if (!openStream(*next)) fail(kWebHTTPRequestConnectionLost, 1);
    return true;
}

platform::TimerRef WebHTTPRequest::makeTracker(void (WebHTTPRequest::*tick)()) {
    std::weak_ptr<WebHTTPRequest> weak = selfAs<WebHTTPRequest>();
    return platform::Timer::scheduled(
        kWebHTTPTrackerInterval, true,
        [weak, tick](platform::Timer&) {
            // A tracker firing after its request is destroyed finds the weak reference empty and
            // does nothing. cleanUp invalidates live trackers.
            if (auto self = weak.lock()) ((*self).*tick)();
        },
        platform::RunLoop::kCommonModes);
}

void WebHTTPRequest::waitUntilDone() {
    // The strong reference keeps the request alive while the loop runs, even if a delegate drops
    // its own.
    const auto keep = selfAs<WebHTTPRequest>();
    std::string mode = platform::RunLoop::current().currentMode();
    // An empty mode name means no mode is running, so the default mode is used.
    if (mode.empty()) mode = std::string(platform::RunLoop::kDefaultMode);
    // The trackers end every exchange, so the wait is bounded by the time-outs.
    while (isRunning()) platform::RunLoop::current().runOnce(mode, kWebHTTPTrackerInterval);
}

void WebHTTPRequest::handleEvent(platform::net::HttpReadStream&, StreamEvent event) {
    const auto keep = selfAs<WebHTTPRequest>();
    switch (event) {
        case StreamEvent::HasBytesAvailable:
            // Reading stops once a redirect was followed or a callback in readHead ended the
            // exchange.
            if (!readHeadOnce()) break;
            readBytes();
            break;
        case StreamEvent::EndEncountered:
            if (!readHeadOnce()) break;
            readBytes();
            // A delegate callback during reading may have cancelled, so finish runs only while
            // still running.
            if (isRunning()) finish();
            break;
        case StreamEvent::ErrorOccurred: fail(kWebHTTPRequestConnectionLost, 1); break;
        default: break;
    }
}

void WebHTTPRequest::sendTrackerTick() {
    if (!stream_) return;
    const uint64_t sent = stream_->requestBytesWritten();
    const double now = platform::Clock::now();
    // With timeoutInterval_ at 30, the first tick more than 30 s after the last change in written
    // bytes fails with code 2. Because ticks are one second apart, this can come up to about a
    // second late.
    if (sent == lastSentBytes_) {
        if (now - lastSentTime_ > timeoutInterval_) fail(kWebHTTPRequestTimeout, 2);
        return;
    }
    lastSentBytes_ = sent;
    lastSentTime_ = now;
    // Progress goes out only when the written count changed, against requestBodySize_ as the
    // total.
    if (auto delegate = delegate_.lock()) delegate->httpRequestSentBytes(*this, sent, requestBodySize_);
}

void WebHTTPRequest::receiveTrackerTick() {
    // Every received chunk refreshes lastReceivedTime_, so this fails only after timeoutInterval_
    // seconds with nothing received.
    if (stream_ && platform::Clock::now() - lastReceivedTime_ > timeoutInterval_) fail(kWebHTTPRequestTimeout, 2);
}

bool WebHTTPRequest::readHeadOnce() {
    if (!headRead_ && isRunning()) readHead();
    return headRead_ && isRunning();
}

void WebHTTPRequest::readHead() {
    // A followed redirect has already replaced stream_ and left headRead_ false, so the new
    // stream's head is read on its own events.
    if (const auto head = stream_->responseHeader(); head && followRedirect(*head)) return;
    headRead_ = true;
    // Once a head arrives, sending is over. The send tracker stops, and one last progress report
    // gives the total bytes written.
    if (sendTracker_) sendTracker_->invalidate();
    sendTracker_ = nullptr;
    const uint64_t sent = stream_->requestBytesWritten();
    if (auto delegate = delegate_.lock()) delegate->httpRequestSentBytes(*this, sent, requestBodySize_);
    // The progress callback may have cancelled and left stream_ null.
    if (!stream_) return;
    const auto head = stream_->responseHeader();
    int status = 0;
    platform::DictRef header = platform::Dictionary::make(false);
    if (head) {
        status = head->statusCode();
        header = head->headerFieldsDictionary();
        if (auto length = head->headerField("Content-Length")) {
            try {
                // stoull reads the leading digits, so "12abc" gives 12. A value with no leading
                // number throws and leaves the length unknown.
                expectedDataLength_ = std::stoull(*length);
            } catch (...) {
                expectedDataLength_ = kWebHTTPUnknownSize;
            }
        }
        receivedContentType_ = head->headerField("Content-Type");
    }
    const auto& url = stream_->request()->url();
    if (auto delegate = delegate_.lock())
        delegate->httpRequestDidReceiveStatusCode(*this, status, url ? url->absoluteString() : std::string(), header);
    if (!stream_) return;  // cancelled by the delegate
    // The receive clock starts at the head, so a server that falls silent after its headers times
    // out like one silent mid-body.
    lastReceivedTime_ = platform::Clock::now();
    receiveTracker_ = makeTracker(&WebHTTPRequest::receiveTrackerTick);
}

void WebHTTPRequest::readBytes() {
    while (stream_) {
        const long n = stream_->read(readBuffer_.data(), readBuffer_.size());
        // Zero or a negative count ends this pass. End of stream and errors arrive as their own
        // events.
        if (n <= 0) return;
        lastReceivedTime_ = platform::Clock::now();
        auto delegate = delegate_.lock();
        // A delegate that takes received bytes gets each chunk with the expected length, and
        // receivedData_ stays empty. Otherwise the buffer grows and the delegate sees the running
        // total.
        if (delegate && delegate->takesReceivedBytes()) {
            delegate->httpRequestWriteReceivedBytes(*this, readBuffer_.data(), static_cast<size_t>(n),
                                                    expectedDataLength_);
            continue;
        }
        receivedData_.append(readBuffer_.data(), static_cast<size_t>(n));
        if (delegate) delegate->httpRequestReceivedBytes(*this, receivedData_.size(), expectedDataLength_);
    }
}

void WebHTTPRequest::finish() {
    // The stream and trackers are released before the delegate hears of completion, so the
    // callback may start the next exchange.
    cleanUp();
    if (auto delegate = delegate_.lock()) delegate->httpRequestDidComplete(*this);
}

void WebHTTPRequest::fail(const char* text, long code) {
    const auto keep = selfAs<WebHTTPRequest>();
    cleanUp();
    if (auto delegate = delegate_.lock())
        delegate->httpRequestDidFailWithError(*this, platform::Error::make(kWebHTTPRequestErrorDomain, code, text));
}

void WebHTTPRequest::cancel() {
    // An idle request sends no cancel message.
    if (!isRunning()) return;
    const auto keep = selfAs<WebHTTPRequest>();
    cleanUp();
    if (auto delegate = delegate_.lock()) delegate->httpRequestDidCancel(*this);
}

// The same teardown as cancel, without any delegate message.
void WebHTTPRequest::cancelWithoutDelegateMessage() { cleanUp(); }

std::string WebHTTPRequest::getReceivedDataAndDetachFromRequest() {
    std::string data = std::move(receivedData_);
    // A moved-from string is valid but unspecified, so clearing it leaves a known empty buffer.
    receivedData_.clear();
    receivedContentType_.reset();
    return data;
}

void WebHTTPRequest::closeStream() {
    if (!stream_) return;
    // Clearing the client first stops this stream's further events from reaching handleEvent.
    stream_->setClient({});
    stream_->unschedule();
    stream_->close();
    stream_ = nullptr;
}

void WebHTTPRequest::cleanUp() {
    closeStream();
    for (auto* tracker : {&sendTracker_, &receiveTracker_}) {
        if (*tracker) (*tracker)->invalidate();
        *tracker = nullptr;
    }
    // Both sizes return to the unknown marker, ready for the next exchange.
    requestBodySize_ = kWebHTTPUnknownSize;
    expectedDataLength_ = kWebHTTPUnknownSize;
}

}  // namespace sns::clients::flickr
