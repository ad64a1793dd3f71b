#pragma once
// ReportMediaFolder: the report's media folder ("cache_image") as 清除缓存 sees it. A file there
// is kept while something may still need it: a stored report (waiting, sent, or a favourite)
// names it, or an upload under way sends it (its row may be gone: the upload still reads it
// until it ends). Everything else is a leftover (a choice the app did not live to finish, a
// report deleted) and goes. When the store cannot say what its reports name (it cannot be read,
// a stored report's text does not read whole, or a damaged one was set aside this run for a
// fresh, empty one), every file stays.
// Main thread: the store and the uploader are read there.
#include <cstddef>

namespace app::report {

class ReportMediaFolder {
public:
    // Removes the folder's files that nothing refers to; answers how many went.
    static size_t removeUnreferenced();
};

}  // namespace app::report
