#include "tools/gallery/GalleryEntry.h"

namespace tools::gallery {

EntryList vodEntries(tools::fixture::FixtureBackend& /*backend*/) { return {}; }

}  // namespace tools::gallery
