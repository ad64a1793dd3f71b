#pragma once
// The parser of "name=value" pieces the services answer with (form replies, redirect queries
// and fragments). A piece counts only when it splits at "=" into exactly two parts; a later
// repeat of a name takes the place of the earlier value. Names are kept as they are.
#include <optional>
#include <string_view>

#include "platform/foundation/Value.h"

namespace sns::services {

struct ServiceParameterRules {
    char separator = '&';
    // Values have their percent escapes removed (UTF-8).
    bool unescapeValues = false;
    // A malformed piece (or the empty text) makes the whole text unreadable; otherwise such
    // pieces are skipped.
    bool strict = false;
};

// Absent when the text breaks the rules, and whenever a value to unescape holds a bad escape
// (a value that cannot be read is never passed on as something else).
std::optional<platform::DictRef> parseServiceParameters(std::string_view text, const ServiceParameterRules& rules);

}  // namespace sns::services
