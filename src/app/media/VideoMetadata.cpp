/*
 * Reads a video's duration, part count, actors and issue date from its metadata dictionary into a
 * VideoMetadata. The numbers come from the typed value accessors and the texts from fields::text.
 */
#include "src/app/media/VideoMetadata.h"

#include "src/app/media/MediaFields.h"

namespace app::media {

std::shared_ptr<VideoMetadata> VideoMetadata::initWithDictionary(const platform::DictRef& dict) {
    auto metadata = std::make_shared<VideoMetadata>();
    // A null dictionary leaves the duration and the count at 0 and both texts absent.
    if (!dict) return metadata;
    metadata->duration_ = dict->get("duration").floatValue();
    metadata->videoCount_ = dict->get("vcount").intValue();
    metadata->actors_ = fields::text(*dict, "actors");
    metadata->issuDate_ = fields::text(*dict, "issuDate");
    return metadata;
}

}  // namespace app::media
