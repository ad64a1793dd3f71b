#pragma once
// The video-on-demand endpoints of the fixture backend (below the base path; made-up data,
// built in code):
//
//   GET /mod/vod/category.php            the category array: five categories with "id",
//                                        "title" and "icon" (the third has its own "list")
//   GET /mod/vod/query.php?cid=C         the videos of category C: 12 items, 10 a page from
//                                        "offset"; "&hot=1" gives its 3 hot items instead
//   GET /mod/vod/query.php?q=recommend   the recommended videos: 14 items, paged the same way
//   GET /mod/vod/query.php[?q=rank]      the ranking: 12 items
//   GET /mod/vod/icon/NAME.png           the icon of the "more" list's row NAME
//                                        (fixtures/pictures/tab-NAME.png)
//
// Every video has "sid", title, intro, note, "pic" and "bigpic" (served by the picture route
// "/pic/"), "pubdate", an "mp4" address, an empty "m3u8", "content" and "metadata" with a
// "duration" of the served clip's length. "shape=object" on either endpoint answers an object
// instead.
// The sub-category types stay with the type route ("category.php?type").
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "tools/fixture-backend/FixtureMedia.h"
#include "tools/fixture-backend/FixturePictures.h"
#include "tools/httpserver/HttpTestServer.h"

namespace tools::fixture {

class VodRoutes {
public:
    // `origin` is the server's "http://127.0.0.1:PORT", `base` the API base address.
    VodRoutes(std::string origin, std::string base, const FixturePictures& pictures)
        : origin_(std::move(origin)), base_(std::move(base)), pictures_(pictures) {}

    // The answer of an endpoint of the module (path below the base), or none.
    std::optional<tvapp::test::TestResponse> answer(const std::string& endpoint, const platform::DictRef& query) const;

    static constexpr int kCategoryCount = 5;
    static constexpr int kVideoCount = 12;
    static constexpr int kRecommendCount = 14;
    static constexpr int kHotCount = 3;
    static constexpr int kDurationSeconds = FixtureMedia::kVideoSeconds;

private:
    platform::Value categories() const;
    platform::Value video(const std::string& list, int index) const;
    tvapp::test::TestResponse videos(const platform::DictRef& query) const;

    std::string origin_;
    std::string base_;
    const FixturePictures& pictures_;
};

}  // namespace tools::fixture
