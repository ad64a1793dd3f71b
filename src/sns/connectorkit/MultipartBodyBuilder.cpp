/*
 * Accumulates a multipart body in body_, one part at a time. finish closes it with the final
 * delimiter, hands the text over and leaves the builder empty, ready to reuse with the same
 * boundary.
 */
#include "src/sns/connectorkit/MultipartBodyBuilder.h"

#include <utility>

#include "platform/foundation/Check.h"

namespace sns::services {

MultipartBodyBuilder::MultipartBodyBuilder(std::string boundary) : boundary_(std::move(boundary)) {
    TVAPP_DCHECK(!boundary_.empty());
}

std::string MultipartBodyBuilder::contentType() const { return "multipart/form-data; boundary=" + boundary_; }

void MultipartBodyBuilder::addPart(std::string_view headerText, std::string_view content) {
    body_.append("--").append(boundary_).append("\r\n");
    body_.append(headerText).append("\r\n");
    body_.append(content).append("\r\n");
}

std::string MultipartBodyBuilder::finish(Closing closing) {
    // WithDashes ends the body with "--boundary--\r\n", WithoutDashes with "--boundary\r\n".
    body_.append("--").append(boundary_).append(closing == Closing::WithDashes ? "--\r\n" : "\r\n");
    return std::exchange(body_, {});
}

}  // namespace sns::services
