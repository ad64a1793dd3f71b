/*
 * Holds one reply body and hands it out in order through read, telling Thrift its size and
 * counting each byte consumed. takeReply checks the version-1 header bytes, which match the
 * protocol's kVersion1, before accepting a body. dropReply empties the reply.
 */
#include "src/sns/clients/evernote/EvernoteReplyTransport.h"

#include <thrift/transport/TTransportException.h>

#include <algorithm>
#include <cstring>

namespace sns::clients::evernote {

using apache::thrift::transport::TTransportException;

namespace {

// The first bytes of a versioned binary message (version 1).
bool evernoteLooksLikeThrift(const std::string& body) {
    // These are the top two bytes of a version-1 message header.
    return body.size() >= 2 && static_cast<uint8_t>(body[0]) == 0x80 && static_cast<uint8_t>(body[1]) == 0x01;
}

}  // namespace

uint32_t EvernoteReplyTransport::read(uint8_t* buffer, uint32_t length) {
    const size_t available = incoming_.size() - readOffset_;
    const auto n = static_cast<uint32_t>(std::min<size_t>(available, length));
    // At the end of the reply, 0 is returned and nothing is counted; Thrift's readAll turns this
    // into END_OF_FILE.
    if (n == 0) return 0;
    // Bytes are counted against the known size before they are copied.
    countConsumedMessageBytes(n);
    std::memcpy(buffer, incoming_.data() + readOffset_, n);
    readOffset_ += n;
    return n;
}

void EvernoteReplyTransport::takeReply(std::string body) {
    // The old reply is dropped first, so a refused body leaves nothing to read.
    dropReply();
    if (!evernoteLooksLikeThrift(body))
        throw TTransportException(
            TTransportException::CORRUPTED_DATA,
            "The note service's reply is not a Thrift message (" + std::to_string(body.size()) + " bytes)");
    resetConsumedMessageSize();
    // The size is set before the body is stored; a size over the maximum throws here and keeps
    // nothing.
    updateKnownMessageSize(static_cast<long>(body.size()));
    incoming_ = std::move(body);
}

void EvernoteReplyTransport::dropReply() {
    incoming_.clear();
    readOffset_ = 0;
    resetConsumedMessageSize();
    resetConsumedMessageSize(0);
}

}  // namespace sns::clients::evernote
