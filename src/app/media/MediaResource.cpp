/*
 * Reads and writes the four optional text fields of a picture or video entry. initWithDictionary
 * reads them through fields::text, and dict() writes back only the present ones.
 */
#include "src/app/media/MediaResource.h"

#include "src/app/media/MediaFields.h"

namespace app::media {

namespace {

void mediaResourcePut(platform::Dictionary& out, std::string_view key, const std::optional<std::string>& value) {
    // Absent values are left out, not written as null, so a round trip adds no null keys.
    if (value) out.set(key, *value);
}

}  // namespace

std::shared_ptr<MediaResource> MediaResource::initWithDictionary(const platform::DictRef& dict) {
    auto resource = std::make_shared<MediaResource>();
    if (!dict) return resource;
    resource->placeHolder_ = fields::text(*dict, "placeholder");
    resource->src_ = fields::text(*dict, "src");
    resource->thumbnail_ = fields::text(*dict, "thumbnail");
    resource->title_ = fields::text(*dict, "title");
    return resource;
}

platform::DictRef MediaResource::dict() const {
    platform::DictRef out = platform::Dictionary::make();
    mediaResourcePut(*out, "placeholder", placeHolder_);
    mediaResourcePut(*out, "src", src_);
    mediaResourcePut(*out, "thumbnail", thumbnail_);
    mediaResourcePut(*out, "title", title_);
    return out;
}

}  // namespace app::media
