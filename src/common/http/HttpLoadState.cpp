/*
 * Changes the load's phase and counts retries, reconnects and redirects, refusing each once its
 * limit is reached.
 */
#include "src/common/http/HttpLoadState.h"

namespace common::http {

bool HttpLoadState::beginReconnect() {
    if (retryCount_ != 0) return false;
    phase_ = Phase::Reconnecting;
    return true;
}

void HttpLoadState::reconnected() {
    phase_ = Phase::Idle;
    ++retryCount_;
}

bool HttpLoadState::retryAfterTimeout(int allowed) {
    if (allowed <= retryCount_) return false;
    ++retryCount_;
    return true;
}

bool HttpLoadState::redirect() {
    phase_ = Phase::Idle;
    // The sixth redirect makes the count 6 and returns false.
    return ++redirectCount_ <= kMaxRedirects;
}

}  // namespace common::http
