#pragma once
// Reading the loosely typed fields of backend items and table rows: null counts as absent,
// numbers become their decimal text.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace app::media::fields {

// The value's text: text as is, numbers in their text form; none for absent, null and others.
std::optional<std::string> text(const platform::Dictionary& dict, std::string_view key);
// The text form of any present, non-null value (containers in their description).
std::optional<std::string> textForm(const platform::Value& value);

// The JSON text metadata is stored and written as: text as is (it already is JSON), containers
// encoded; none for none.
platform::Value metadataText(const platform::Value& metadata);

}  // namespace app::media::fields
