#pragma once
// An owning handle for one compiled ICU pattern (closed with uregex_close).
#include <unicode/uregex.h>

#include "platform/foundation/Handle.h"

namespace common::regex {

using RegexHandle = platform::UniqueHandle<URegularExpression, uregex_close>;

}  // namespace common::regex
