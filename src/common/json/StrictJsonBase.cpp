/*
 * Keeps the error trace and nesting counter shared by the parser, writer and facade. Each new
 * error wraps the one recorded before it.
 */
#include "src/common/json/StrictJsonBase.h"

namespace common::json {

StrictJsonBase::StrictJsonBase() { setMaxDepth(512); }

StrictJsonBase::~StrictJsonBase() = default;

void StrictJsonBase::addErrorWithCode(long code, std::string description) {
    // Read before the add: a failed literal inside an array records 'Expected 'true'', then the
    // array's error wrapping it, and that one becomes lastError.
    platform::ErrorRef previous = lastError();
    if (!errorTrace_) errorTrace_ = platform::Array::make(true);
    errorTrace_->add(platform::Value(
        platform::Error::make(kStrictJsonErrorDomain, code, std::move(description), std::move(previous))));
}

void StrictJsonBase::clearErrorTrace() {
    errorTrace_.reset();
    failedTooDeep_ = false;
}

platform::ErrorRef StrictJsonBase::lastError() const {
    if (!errorTrace_ || errorTrace_->empty()) return nullptr;
    return errorTrace_->items().back().as<platform::Error>();
}

bool StrictJsonBase::enterContainer() {
    // Depth rises before the test, and a failure leaves it raised. With maxDepth_ 2, the third '['
    // of [[[ gives depth 3 and code 7. With 0, or with a limit above 4096, depth 4097 still fails.
    ++depth_;
    const bool limited = maxDepth_ != 0;
    if ((limited && depth_ > maxDepth_) || depth_ > kStrictJsonHardDepthLimit) {
        addErrorWithCode(7, "Nested too deep");
        failedTooDeep_ = true;
        return false;
    }
    return true;
}

}  // namespace common::json
