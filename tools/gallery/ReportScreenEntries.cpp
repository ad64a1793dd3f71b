#include "tools/gallery/GalleryEntry.h"

namespace tools::gallery {

EntryList reportScreenEntries(tools::fixture::FixtureBackend& /*backend*/) { return {}; }

}  // namespace tools::gallery
