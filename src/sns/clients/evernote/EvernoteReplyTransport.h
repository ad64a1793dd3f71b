#pragma once
// The reading half of the note service's transport: it holds one whole reply and hands it to
// the protocol. A reply is taken only when it looks like a Thrift message (the versioned binary
// header: an HTML page from a portal is refused at once), and its real size is told to Thrift
// as the known message size, so the protocol (EvernoteBinaryProtocol) can bound every length
// and count by what is left of it. Reading past its end fails the call (a TTransportException).
// Writing is left to a subclass.
//
// One call sequence on one thread; not shared between threads.
#include <cstdint>
#include <string>

#include <thrift/transport/TVirtualTransport.h>

namespace sns::clients::evernote {

class EvernoteReplyTransport : public apache::thrift::transport::TVirtualTransport<EvernoteReplyTransport> {
public:
    bool isOpen() const override { return true; }
    void open() override {}
    void close() override {}
    uint32_t read(uint8_t* buffer, uint32_t length);

    // The bytes the protocol reads next; throws (CORRUPTED_DATA) when they are no Thrift
    // message, or (END_OF_FILE) when they are over the configured maximum message size.
    void takeReply(std::string body);
    // Drops the reply: nothing is left to read until the next is taken.
    void dropReply();
    // The size Thrift is told the current reply has.
    long knownMessageSize() { return getKnownMessageSize(); }

private:
    std::string incoming_;
    size_t readOffset_ = 0;
};

}  // namespace sns::clients::evernote
