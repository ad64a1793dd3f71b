#pragma once
// WebHTTPRequest: a small asynchronous HTTP client on the platform's read stream, one exchange
// at a time, for the photo service's calls. It sends a method to an address with a body from
// memory or from a stream (chunked when its size is unknown), reports upload progress, stops
// after timeoutInterval() seconds without progress while sending or, separately, while
// receiving, collects the body and tells a delegate whose operations are all optional.
//
//   performMethod -> send tracker (1 s ticks) -> head: status reported, receive tracker
//                 -> bytes collected (or handed to the delegate) -> complete
//   stream error: "HTTP request connection lost"; no progress: "HTTP request timeout"
//
// Redirects are followed (up to ten, http and https only); the system's HTTP or SOCKS proxy is
// used, and an address whose settings name a proxy script does not start. TLS is verified.
// With shouldWaitUntilDone the call runs the current run loop until the
// exchange ends. Everything happens on the thread whose run loop started the request.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Value.h"
#include "platform/network/HttpReadStream.h"
#include "platform/network/Url.h"

namespace sns::clients::flickr {

class WebHTTPRequest;

inline constexpr const char* kWebHTTPRequestConnectionLost = "HTTP request connection lost";
inline constexpr const char* kWebHTTPRequestTimeout = "HTTP request timeout";
inline constexpr const char* kWebHTTPRequestErrorDomain = "WebHTTPRequestErrorDomain";
inline constexpr uint64_t kWebHTTPUnknownSize = UINT64_MAX;

// The delegate's operations, each with an empty default.
class WebHTTPRequestDelegate {
public:
    virtual ~WebHTTPRequestDelegate() = default;
    virtual void httpRequestSentBytes(WebHTTPRequest&, uint64_t /*sent*/, uint64_t /*total*/) {}
    virtual void httpRequestDidReceiveStatusCode(WebHTTPRequest&, int /*status*/, const std::string& /*url*/,
                                                 const platform::DictRef& /*header*/) {}
    // Answers YES when it takes the body bytes itself (httpRequestWriteReceivedBytes); they
    // are then not collected.
    virtual bool takesReceivedBytes() const { return false; }
    virtual void httpRequestWriteReceivedBytes(WebHTTPRequest&, const char* /*bytes*/, size_t /*size*/,
                                               uint64_t /*expectedTotal*/) {}
    virtual void httpRequestReceivedBytes(WebHTTPRequest&, uint64_t /*received*/, uint64_t /*expectedTotal*/) {}
    virtual void httpRequestDidComplete(WebHTTPRequest&) {}
    virtual void httpRequestDidFailWithError(WebHTTPRequest&, const platform::ErrorRef&) {}
    virtual void httpRequestDidCancel(WebHTTPRequest&) {}
};

class WebHTTPRequest : public platform::Object {
public:
    static std::shared_ptr<WebHTTPRequest> create();
    ~WebHTTPRequest() override;

    // YES when the exchange started; NO without an address, while one runs, or when the stream
    // cannot be opened.
    bool performMethod(const std::string& method, const std::optional<platform::net::Url>& url,
                       const std::optional<std::string>& data);
    // `size` 0 (or the all-ones value): unknown, the body goes chunked.
    bool performMethod(const std::string& method, const std::optional<platform::net::Url>& url,
                       platform::net::RequestBodyRef stream, uint64_t size);
    // Stops and tells httpRequestDidCancel (only while running).
    void cancel();
    void cancelWithoutDelegateMessage();
    bool isRunning() const { return stream_ != nullptr; }
    // The collected body; the request starts a new empty one and forgets the content type.
    std::string getReceivedDataAndDetachFromRequest();

    void setDelegate(const std::shared_ptr<WebHTTPRequestDelegate>& delegate) { delegate_ = delegate; }
    double timeoutInterval() const noexcept { return timeoutInterval_; }
    void setTimeoutInterval(double seconds) noexcept { timeoutInterval_ = seconds; }
    const std::optional<std::string>& userAgent() const noexcept { return userAgent_; }
    void setUserAgent(std::optional<std::string> agent) { userAgent_ = std::move(agent); }
    const std::optional<std::string>& contentType() const noexcept { return contentType_; }
    void setContentType(std::optional<std::string> type) { contentType_ = std::move(type); }
    const platform::DictRef& requestHeader() const noexcept { return requestHeader_; }
    void setRequestHeader(platform::DictRef header) { requestHeader_ = std::move(header); }
    const platform::Value& sessionInfo() const noexcept { return sessionInfo_; }
    void setSessionInfo(platform::Value info) { sessionInfo_ = std::move(info); }
    size_t readBufferSize() const noexcept { return readBuffer_.size(); }
    void setReadBufferSize(size_t size) { readBuffer_.assign(size, '\0'); }
    bool shouldWaitUntilDone() const noexcept { return shouldWaitUntilDone_; }
    void setShouldWaitUntilDone(bool wait) noexcept { shouldWaitUntilDone_ = wait; }
    const std::string& receivedData() const noexcept { return receivedData_; }
    const std::optional<std::string>& receivedContentType() const noexcept { return receivedContentType_; }
    uint64_t expectedDataLength() const noexcept { return expectedDataLength_; }

    std::string className() const override { return "WebHTTPRequest"; }

private:
    // What the exchange sends, kept to send it again after a redirect.
    struct Exchange {
        std::string method;
        std::string data;
        platform::net::RequestBodyRef body;
        uint64_t size = 0;  // of a streamed body; 0 unknown
        int redirects = 0;
    };

    WebHTTPRequest() = default;
    bool start(const platform::net::Url& url);
    platform::net::HttpMessageRef messageFor(const platform::net::Url& url) const;
    // A new stream for the address through the system's proxy; false when it cannot start.
    bool openStream(const platform::net::Url& url);
    // Follows a redirecting head to its address; false when the head is no redirect to follow.
    bool followRedirect(const platform::net::HttpMessage& head);
    void closeStream();
    void handleEvent(platform::net::HttpReadStream& stream, platform::net::StreamEvent event);
    void sendTrackerTick();
    void receiveTrackerTick();
    // The head, once per exchange; false when the exchange went on elsewhere or ended.
    bool readHeadOnce();
    void readHead();
    void readBytes();
    void finish();
    void fail(const char* text, long code);
    void cleanUp();
    void waitUntilDone();
    platform::TimerRef makeTracker(void (WebHTTPRequest::*tick)());

    std::weak_ptr<WebHTTPRequestDelegate> delegate_;
    double timeoutInterval_ = 10.0;
    std::optional<std::string> userAgent_, contentType_;
    platform::DictRef requestHeader_;
    platform::Value sessionInfo_;
    std::string readBuffer_ = std::string(16384, '\0');
    bool shouldWaitUntilDone_ = false;
    std::string receivedData_;
    std::optional<std::string> receivedContentType_;
    uint64_t expectedDataLength_ = kWebHTTPUnknownSize;

    Exchange exchange_;
    platform::net::HttpReadStreamRef stream_;
    platform::TimerRef sendTracker_, receiveTracker_;
    uint64_t requestBodySize_ = kWebHTTPUnknownSize;
    uint64_t lastSentBytes_ = 0;
    double lastSentTime_ = 0, lastReceivedTime_ = 0;
    bool headRead_ = false;
};

using WebHTTPRequestRef = std::shared_ptr<WebHTTPRequest>;

}  // namespace sns::clients::flickr
