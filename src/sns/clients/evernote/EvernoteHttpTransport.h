#pragma once
// The note service's Thrift transport: each message written is sent on flush as the body of
// one synchronous HTTP POST ("application/x-thrift") over the HTTP client, and the reply body
// is what the protocol then reads (EvernoteReplyTransport: a Thrift message, its real size
// known to Thrift). TLS is verified, every call is sent as one carrying secrets (the login
// carries the password and the consumer secret, the others the token: over https or to this
// machine only, redirects included), and a store that does not answer within the time-out
// fails the call (a TTransportException) instead of holding its thread.
//
// One call sequence on one thread; not shared between threads.
#include <cstdint>
#include <memory>
#include <string>

#include <thrift/protocol/TProtocol.h>

#include "src/sns/clients/evernote/EvernoteReplyTransport.h"

namespace sns::clients::evernote {

class EvernoteHttpTransport final : public EvernoteReplyTransport {
public:
    static constexpr double kDefaultTimeOutSeconds = 30;

    explicit EvernoteHttpTransport(std::string url, double timeOutSeconds = kDefaultTimeOutSeconds);

    void write_virt(const uint8_t* buffer, uint32_t length) override;
    // POSTs what was written and takes the reply as the bytes to read.
    void flush() override;

    const std::string& url() const noexcept { return url_; }

private:
    std::string url_;
    double timeOutSeconds_;
    std::string outgoing_;
};

// The protocol the note service's clients use over a transport to `url`.
std::shared_ptr<apache::thrift::protocol::TProtocol> makeEvernoteProtocol(
    const std::string& url, double timeOutSeconds = EvernoteHttpTransport::kDefaultTimeOutSeconds);

}  // namespace sns::clients::evernote
