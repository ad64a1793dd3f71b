/*
 * Serves one comment endpoint from made-up data plus anything posted while the server runs. page
 * reads a record's full list through comments, which puts the posted comments first and the
 * generated ones after. post checks the form and puts an accepted comment at the front of the
 * record's posted list. The posted map is the only state that changes; mutex_ guards it, so pages
 * and posts on different threads do not race.
 */
#include "tools/fixture-backend/CommentRoutes.h"

#include <algorithm>
#include <cstdio>

#include "tools/fixture-backend/Replies.h"

namespace tools::fixture {

using platform::Array;
using platform::Dictionary;
using platform::DictRef;
using platform::Value;
using tvapp::test::TestResponse;

namespace {

constexpr const char* kEmptySid = "empty";
constexpr const char* kBrokenSid = "broken";
constexpr const char* kShortSid = "short";
// The newest made-up comment was written at 12:30; each older one a minute before.
constexpr int kNewestMinute = 30;

// Index 0 is the newest: it is numbered 1 and dated 12:30, and index 28 is numbered 29 and dated
// 12:02.
Value madeUpComment(const std::string& sid, int index) {
    char date[40];
    std::snprintf(date, sizeof date, "2013-05-01 12:%02d:00 +0800", kNewestMinute - index);
    const std::string n = std::to_string(index + 1);
    return Value(Dictionary::of({{"username", "网友" + n},
                                 {"content", "对 " + sid + " 的第 " + n + " 条评论。"},
                                 {"pubdate", std::string(date)}}));
}

}  // namespace

// The map entry is copied while the lock is held, so a post running at the same time cannot change
// the list while it is being extended.
std::vector<Value> CommentRoutes::comments(const RecordKey& key) const {
    std::vector<Value> out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto it = posted_.find(key); it != posted_.end()) out = it->second;
    }
    const std::string& sid = key.second;
    // The record's sid alone picks how many comments are generated, so the same sid under any mod
    // gets the same made-up comments.
    const int count = sid == kEmptySid ? 0 : sid == kShortSid ? kShortCount : kCommentCount;
    for (int i = 0; i < count; ++i) out.push_back(madeUpComment(sid, i));
    return out;
}

TestResponse CommentRoutes::page(const DictRef& query) const {
    const std::string sid = query->get("sid").str();
    // The broken sid is checked before any lookup, so it never shows comments posted to it.
    if (sid == kBrokenSid) return TestResponse::text("<html><body>Bad Gateway</body></html>", 200, "text/html");
    const std::vector<Value> all = comments({query->get("mod").str(), sid});
    // A negative offset counts as 0. With 29 comments, offset 20 gives items 20 to 28, which is 9
    // comments; an offset at or past the end gives an empty list.
    const size_t offset = static_cast<size_t>(std::max(0, query->get("offset").intValue()));
    platform::ArrayRef list = Array::make();
    for (size_t i = offset; i < all.size() && i < offset + kPageSize; ++i) list->add(all[i]);
    return jsonReply(Value(Dictionary::of({{"list", Value(list)}})));
}

TestResponse CommentRoutes::post(const DictRef& form) {
    const std::string content = form->get("content").str();
    const std::string sid = form->get("sid").str();
    // The checks run in this order, so a post with both content and sid empty gets the content
    // message.
    if (content.empty()) return statusReply(0, "内容不能为空");
    if (sid.empty()) return statusReply(0, "缺少内容编号");
    if (content == kRefusedCommentText) return statusReply(0, "评论暂时无法接收");
    Value comment(Dictionary::of(
        {{"username", form->get("username").str()}, {"content", content}, {"pubdate", "2013-05-02 08:00:00 +0800"}}));
    std::lock_guard<std::mutex> lock(mutex_);
    auto& posted = posted_[{form->get("mod").str(), sid}];
    // Inserting at the front keeps the newest posted comment first, ahead of all generated ones.
    posted.insert(posted.begin(), comment);
    return statusReply(1, "评论成功");
}

}  // namespace tools::fixture
