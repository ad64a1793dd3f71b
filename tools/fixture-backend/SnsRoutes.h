#pragma once
// The station's microblog mirror in the fixture backend (below the base path; the data is
// MicroblogFixtures'):
//
//   GET /mod/sns/friends.php                   {"users": the accounts}
//   GET /mod/sns/feeds.php[?uid=U][&maxmid=M]  {"statuses": 10 at most}: of account U (all
//                                              without it), older than status M
//   GET /mod/sns/status.php?mid=ID             the status; its "reposts_count" and
//                                              "comments_count" grow by one at each read
//                                              ({"error": ...} for an unknown id)
//   GET /mod/sns/comments.php?mid=ID[&maxcid=C] {"comments": 10 at most}, older than comment C:
//                                              the pages of a status hold 10, 9, then 0
//   GET /mod/sns/callback.php                  the provider's redirect address: a small page
//
// Thread-safe: the server answers on several threads.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "tools/fixture-backend/MicroblogFixtures.h"
#include "tools/httpserver/HttpTestServer.h"

namespace tools::fixture {

class SnsRoutes {
public:
    static constexpr int kPageSize = 10;

    explicit SnsRoutes(const MicroblogFixtures& data) : data_(data) {}

    // The answer of an endpoint below the base path, or none when it is not one of these.
    std::optional<tvapp::test::TestResponse> answer(const std::string& endpoint, const platform::DictRef& query);

private:
    tvapp::test::TestResponse status(const platform::DictRef& query);

    const MicroblogFixtures& data_;
    std::mutex mutex_;  // guards reads_
    std::map<std::string, int> reads_;
};

}  // namespace tools::fixture
