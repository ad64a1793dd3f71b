/*
 * Keeps the item for later taps and shows its title, none when null.
 */
#include "src/app/vod/VodHistoryTableCell.h"

namespace app::vod {

void VodHistoryTableCell::setMedia(const media::MediaRef& media) {
    media_ = media;
    setTitle(media ? media->title() : std::nullopt);
}

}  // namespace app::vod
