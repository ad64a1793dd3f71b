/*
 * Helpers that turn loosely typed values into text: text passes through, nil gives none, and other
 * values fall back to their description.
 */
#include "src/app/media/MediaFields.h"

#include "src/app/core/ReplyFields.h"
#include "src/common/json/JSONSerializing.h"

namespace app::media::fields {

std::optional<std::string> textForm(const platform::Value& value) {
    if (value.isNil()) return std::nullopt;
    if (value.isString()) return value.str();
    return value.description();
}

std::optional<std::string> text(const platform::Dictionary& dict, std::string_view key) {
    return core::replyText(dict.get(key));
}

platform::Value metadataText(const platform::Value& metadata) {
    if (metadata.isNil()) return {};
    if (metadata.isString()) return metadata;
    // e.g. metadata {"w":1} is stored as its JSON text rather than its description, so
    // mediaRecordMetadata can parse it back.
    if (metadata.isDictionary() || metadata.isArray()) return common::json::serializing::JSONString(metadata);
    return platform::Value(metadata.description());
}

}  // namespace app::media::fields
