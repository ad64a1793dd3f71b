#pragma once
// Runs HTTP read streams on the test thread's run loop and collects what they deliver.
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/network/HttpReadStream.h"
#include "platform/network/Url.h"

namespace tvapp::test {

struct StreamRun {
    std::vector<platform::net::StreamEvent> events;
    platform::net::HttpMessageRef response;
    std::string body;
    platform::ErrorRef error;
    bool finished = false;
    bool bodyBeforeHeaders = false;
    uint64_t bytesWritten = 0;
    bool reused = false;
};

inline platform::net::HttpMessageRef makeRequest(const std::string& method, const std::string& url,
                                                 std::string_view version = platform::net::kHttpVersion1_1) {
    auto u = platform::net::Url::parse(url);
    return u ? platform::net::HttpMessage::createRequest(method, *u, version) : nullptr;
}

// Opens the stream on the current thread's loop and pumps it until the end or an error.
// `readSize` 0 reads random sizes from 1 to 300,000 bytes.
inline StreamRun runStream(const platform::net::HttpReadStreamRef& s, size_t readSize = 65536, double timeout = 30) {
    using platform::net::StreamEvent;
    StreamRun r;
    std::vector<char> buf(readSize ? readSize : 300000);
    unsigned seed = 12345;
    s->setClient([&](platform::net::HttpReadStream& st, StreamEvent ev) {
        r.events.push_back(ev);
        if (ev == StreamEvent::HasBytesAvailable) {
            if (!st.responseHeader()) r.bodyBeforeHeaders = true;
            size_t n = readSize;
            if (!n) {
                seed = seed * 1103515245u + 12345u;
                n = 1 + (seed >> 8) % 300000;
            }
            long got = st.read(buf.data(), n);
            if (got > 0) r.body.append(buf.data(), static_cast<size_t>(got));
        } else if (ev == StreamEvent::EndEncountered) {
            r.finished = true;
        } else if (ev == StreamEvent::ErrorOccurred) {
            r.error = st.error();
            r.finished = true;
        }
    });
    s->schedule(platform::RunLoop::current());
    s->open();
    platform::RunLoop::current().runUntil([&] { return r.finished; }, timeout);
    r.response = s->responseHeader();
    r.bytesWritten = s->requestBytesWritten();
    r.reused = s->connectionWasReused();
    s->close();
    return r;
}

}  // namespace tvapp::test
