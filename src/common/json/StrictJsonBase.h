#pragma once
// Common base of the strict codec's parser, writer and facade: the error trace of the last
// operation (innermost error first, each error pointing to the one before it through its
// underlying-error key) and the nesting limit.
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace common::json {

inline constexpr const char* kStrictJsonErrorDomain = "org.kervasund.JSON.ErrorDomain";
// A limit of 0 means none, but recursion stays bounded by this many levels so that hostile
// input cannot exhaust the stack.
inline constexpr unsigned kStrictJsonHardDepthLimit = 4096;

class StrictJsonBase {
public:
    StrictJsonBase();
    virtual ~StrictJsonBase();

    // The errors of the last failed operation as a platform array of error objects, or null
    // when there were none.
    platform::ArrayRef errorTrace() const { return errorTrace_; }
    void addErrorWithCode(long code, std::string description);
    void clearErrorTrace();
    // The last (outermost) error of the trace, or null.
    platform::ErrorRef lastError() const;

    unsigned maxDepth() const noexcept { return maxDepth_; }
    virtual void setMaxDepth(unsigned maxDepth) { maxDepth_ = maxDepth; }

protected:
    // Enters a nested container; false (with code 7 recorded) when too deep.
    bool enterContainer();
    void leaveContainer() noexcept { --depth_; }
    // The last failure was the depth limit: the containers around it add nothing to the trace,
    // so the depth error stays the one reported.
    bool failedTooDeep() const noexcept { return failedTooDeep_; }

    void setErrorTrace(platform::ArrayRef trace) { errorTrace_ = std::move(trace); }

    unsigned depth_ = 0;

private:
    platform::ArrayRef errorTrace_;
    unsigned maxDepth_ = 512;
    bool failedTooDeep_ = false;
};

}  // namespace common::json
