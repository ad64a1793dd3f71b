#include "tools/gallery/GalleryEntry.h"

namespace tools::gallery {

EntryList detailEntries(tools::fixture::FixtureBackend& /*backend*/) { return {}; }

}  // namespace tools::gallery
