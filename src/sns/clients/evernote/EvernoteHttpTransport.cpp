/*
 * Sends each buffered Thrift call as one synchronous HTTP POST and hands the reply body to
 * EvernoteReplyTransport for reading. The call fails with a TTransportException when the service
 * cannot be reached or answers anything but 200.
 */
#include "src/sns/clients/evernote/EvernoteHttpTransport.h"

#include <thrift/transport/TTransportException.h>

#include "src/sns/clients/evernote/EvernoteBinaryProtocol.h"
#include "src/sns/connectorkit/ServiceConnection.h"
#include "src/sns/connectorkit/ServiceTransportPolicy.h"

namespace sns::clients::evernote {

using apache::thrift::transport::TTransportException;

EvernoteHttpTransport::EvernoteHttpTransport(std::string url, double timeOutSeconds)
    : url_(std::move(url)), timeOutSeconds_(timeOutSeconds) {}

void EvernoteHttpTransport::write_virt(const uint8_t* buffer, uint32_t length) {
    outgoing_.append(reinterpret_cast<const char*>(buffer), length);
}

void EvernoteHttpTransport::flush() {
    services::ServiceCall call;
    call.method = "POST";
    call.url = url_;
    call.headers = {{"Content-Type", "application/x-thrift"}, {"Accept", "application/x-thrift"}};
    // The moved-from buffer is cleared next, so the following call starts from an empty buffer.
    call.body = std::move(outgoing_);
    call.timeOutSeconds = timeOutSeconds_;
    // Said outright: a redirect must not take the password or a token where it could not go.
    call.carriesSecrets = true;
    outgoing_.clear();
    // The old reply is dropped before sending, so a failed call leaves nothing stale to read.
    dropReply();
    const services::ServiceExchange reply = services::ServiceConnection::sendSynchronously(call);
    if (reply.error)
        throw TTransportException(TTransportException::UNKNOWN,
                                  "The note service could not be reached at " +
                                      services::ServiceTransportPolicy::loggableURL(url_) + ": " +
                                      reply.error->localizedDescription());
    if (reply.status != 200)
        throw TTransportException(TTransportException::UNKNOWN,
                                  "The note service answered HTTP " + std::to_string(reply.status));
    // takeReply can still refuse a 200 body that lacks the Thrift header (CORRUPTED_DATA).
    takeReply(reply.body);
}

std::shared_ptr<apache::thrift::protocol::TProtocol> makeEvernoteProtocol(const std::string& url,
                                                                          double timeOutSeconds) {
    // One transport serves both sides: the protocol writes the call into it and reads the reply
    // from it.
    return std::make_shared<EvernoteBinaryProtocol>(std::make_shared<EvernoteHttpTransport>(url, timeOutSeconds));
}

}  // namespace sns::clients::evernote
