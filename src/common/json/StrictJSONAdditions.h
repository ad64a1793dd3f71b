#pragma once
// One-call reading and writing with the strict codec. Failures answer absent and log the
// error trace. A nil receiver (a view without a data pointer, an absent value) answers absent.
#include <string_view>

#include "platform/foundation/Value.h"

namespace common::json::strictjson {

// A dictionary or an array parsed from the text.
platform::Value JSONValue(std::string_view text);
// Any JSON value parsed from the text.
platform::Value JSONFragmentValue(std::string_view text);
// The JSON text (a string value) of a dictionary or an array.
platform::Value JSONRepresentation(const platform::Value& value);
// The JSON text of any value.
platform::Value JSONFragment(const platform::Value& value);

}  // namespace common::json::strictjson
