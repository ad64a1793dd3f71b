#include "tools/gallery/GalleryEntry.h"

namespace tools::gallery {

EntryList newsEntries(tools::fixture::FixtureBackend& /*backend*/) { return {}; }

}  // namespace tools::gallery
