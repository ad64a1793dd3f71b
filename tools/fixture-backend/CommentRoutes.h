#pragma once
// The comment endpoint's pages and posts in the fixture backend (made-up data, built in code):
//
//   GET  /mod/comment?offset=N&mod=M&sid=S   the record's comments from N, 10 at most:
//        sid "empty"   no comment ({"list": []})
//        sid "broken"  a reply that is not JSON
//        sid "short"   9 comments
//        any other     29 comments (pages of 10, 10 and 9); the first was written
//                      "2013-05-01 12:30:00 +0800"
//   POST /mod/comment  "sid", "content", "mod", "uid", "username": a StatusReply; status 0 for
//                      an empty content or sid, or the content kRefusedCommentText. An accepted
//                      comment goes in front of the record's list.
//
// Thread-safe: the server answers on several threads.
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"
#include "tools/httpserver/HttpTestServer.h"

namespace tools::fixture {

// A comment with this text is refused (status 0), as a backend that will not take it would.
inline constexpr const char* kRefusedCommentText = "样例:不收";

class CommentRoutes {
public:
    static constexpr int kCommentCount = 29;
    static constexpr int kShortCount = 9;
    static constexpr int kPageSize = 10;

    tvapp::test::TestResponse page(const platform::DictRef& query) const;
    tvapp::test::TestResponse post(const platform::DictRef& form);

private:
    using RecordKey = std::pair<std::string, std::string>;  // mod, sid
    std::vector<platform::Value> comments(const RecordKey& key) const;

    mutable std::mutex mutex_;  // guards posted_
    std::map<RecordKey, std::vector<platform::Value>> posted_;
};

}  // namespace tools::fixture
