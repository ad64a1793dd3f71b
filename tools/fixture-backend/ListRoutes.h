#pragma once
// The content-list endpoints of the fixture backend (made-up data, built in code):
//
//   GET /mod/news/query.php[?offset=N]   the news list: 23 items served 10 at a time from N;
//                                        the first is the whole article of NewsRoutes
//   GET /mod/news/list.php[?cateid=C]    the same list under a category (titles say C)
//   GET /mod/news/query.php?hot=1        the hot list: 2 items with big pictures
//   GET /mod/news/hot.php[?cateid=C]     the same 2 hot items
//   GET /mod/news/query.php?hot=empty    an empty hot list
//   GET /pic/NAME.png                    the item's picture (FixturePictures): a framed scene
//                                        with NAME in the middle ("NAME-small" and
//                                        "NAME-thumb" show NAME's); "vcN" the tile of video
//                                        category N
//
// On the lists, "shape" changes the reply: "nolist" (no "list" key), "notarray" ("list" is
// an object), "mixed" (a number and a text among the items); "pics" changes the items'
// picture addresses: "refuse" (the picture route closes without a reply), "slow" (answered
// after 800 ms).
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "tools/fixture-backend/FixturePictures.h"
#include "tools/httpserver/HttpTestServer.h"

namespace tools::fixture {

class ListRoutes {
public:
    // `origin` is the server's "http://127.0.0.1:PORT", `base` the API base address.
    ListRoutes(std::string origin, std::string base, const FixturePictures& pictures)
        : origin_(std::move(origin)), base_(std::move(base)), pictures_(pictures) {}

    // The answer of a list endpoint (path below the base), or none when it is not one.
    std::optional<tvapp::test::TestResponse> answer(const std::string& endpoint, const platform::DictRef& query) const;
    // The answer of a picture path (outside the base), or none when it is not one.
    std::optional<tvapp::test::TestResponse> picture(const std::string& path) const;

    static constexpr int kNewsCount = 23;
    static constexpr int kPageSize = 10;

private:
    platform::Value newsItem(int index, const std::string& category, const std::string& pics) const;
    platform::Value hotItem(int index) const;
    tvapp::test::TestResponse page(const platform::DictRef& query, const std::string& category) const;
    tvapp::test::TestResponse hot(const platform::DictRef& query) const;

    std::string origin_;
    std::string base_;
    const FixturePictures& pictures_;
};

}  // namespace tools::fixture
