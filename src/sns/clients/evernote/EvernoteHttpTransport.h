#pragma once
// The note service's Thrift transport: each message written is sent on flush as the body of
// one synchronous HTTP POST ("application/x-thrift") over the HTTP client, and the reply body
// is what the protocol then reads. TLS is verified, a call carrying the password or a token
// goes only over https or to this machine, and a store that does not answer within the
// time-out fails the call (a TTransportException) instead of holding its thread.
//
// One call sequence on one thread; not shared between threads.
#include <cstdint>
#include <string>

#include <thrift/transport/TVirtualTransport.h>

namespace sns::clients::evernote {

class EvernoteHttpTransport : public apache::thrift::transport::TVirtualTransport<EvernoteHttpTransport> {
public:
    static constexpr double kDefaultTimeOutSeconds = 30;

    explicit EvernoteHttpTransport(std::string url, double timeOutSeconds = kDefaultTimeOutSeconds);

    bool isOpen() const override { return true; }
    void open() override {}
    void close() override {}
    uint32_t read(uint8_t* buffer, uint32_t length);
    void write(const uint8_t* buffer, uint32_t length);
    // POSTs what was written and takes the reply as the bytes to read.
    void flush() override;

    const std::string& url() const noexcept { return url_; }

private:
    std::string url_;
    double timeOutSeconds_;
    std::string outgoing_;
    std::string incoming_;
    size_t readOffset_ = 0;
};

}  // namespace sns::clients::evernote
