/*
 * Parses a backend write reply's status and message.
 */
#include "src/app/core/RequestStatus.h"

#include "src/app/core/ReplyFields.h"

namespace app::core {

RequestStatus::RequestStatus(const platform::Value& reply) {
    if (!reply.isDictionary()) return;
    const platform::Value status = reply["status"];
    // A null status reads as 0, which is not a success.
    status_ = status.isNil() ? 0 : status.intValue();
    msg_ = replyText(reply["msg"]);
}

}  // namespace app::core
