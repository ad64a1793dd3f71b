#include "src/sns/clients/evernote/EvernoteHttpTransport.h"

#include <thrift/transport/TTransportException.h>

#include <algorithm>
#include <cstring>

#include "src/sns/services/common/ServiceConnection.h"
#include "src/sns/services/common/ServiceTransportPolicy.h"

namespace sns::clients::evernote {

using apache::thrift::transport::TTransportException;

EvernoteHttpTransport::EvernoteHttpTransport(std::string url, double timeOutSeconds)
    : url_(std::move(url)), timeOutSeconds_(timeOutSeconds) {}

uint32_t EvernoteHttpTransport::read(uint8_t* buffer, uint32_t length) {
    const size_t available = incoming_.size() - readOffset_;
    const auto n = static_cast<uint32_t>(std::min<size_t>(available, length));
    if (n == 0) return 0;
    std::memcpy(buffer, incoming_.data() + readOffset_, n);
    readOffset_ += n;
    return n;
}

void EvernoteHttpTransport::write(const uint8_t* buffer, uint32_t length) {
    outgoing_.append(reinterpret_cast<const char*>(buffer), length);
}

void EvernoteHttpTransport::flush() {
    resetConsumedMessageSize();
    services::ServiceCall call;
    call.method = "POST";
    call.url = url_;
    call.headers = {{"Content-Type", "application/x-thrift"}, {"Accept", "application/x-thrift"}};
    call.body = std::move(outgoing_);
    call.timeOutSeconds = timeOutSeconds_;
    outgoing_.clear();
    incoming_.clear();
    readOffset_ = 0;
    const services::ServiceExchange reply = services::ServiceConnection::sendSynchronously(call);
    if (reply.error)
        throw TTransportException(TTransportException::UNKNOWN,
                                  "The note service could not be reached at " +
                                      services::ServiceTransportPolicy::loggableURL(url_) + ": " +
                                      reply.error->localizedDescription());
    if (reply.status != 200)
        throw TTransportException(TTransportException::UNKNOWN,
                                  "The note service answered HTTP " + std::to_string(reply.status));
    incoming_ = reply.body;
}

}  // namespace sns::clients::evernote
