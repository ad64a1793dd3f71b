/*
 * Builds the video-on-demand replies in code on each request. answer() routes by endpoint,
 * categories() lists the categories, and videos() picks a list name and length from the query and
 * pages it. video() makes one item whose texts and addresses derive only from the list name and
 * index, so a query repeated gives the same items.
 */
#include "tools/fixture-backend/VodRoutes.h"

#include <algorithm>
#include <cstdio>

#include "tools/fixture-backend/Replies.h"

namespace tools::fixture {

using platform::Array;
using platform::ArrayRef;
using platform::Dictionary;
using platform::Value;
using tvapp::test::TestResponse;

namespace {

constexpr int kVodPageSize = 10;
// Indexed by category position, so kCategoryCount must not exceed these five titles.
constexpr const char* kVodCategoryTitles[] = {"电影", "电视剧", "综艺", "动漫", "纪录片"};

}  // namespace

Value VodRoutes::categories() const {
    ArrayRef list = Array::make();
    for (int i = 0; i < kCategoryCount; ++i) {
        const std::string id = std::to_string(i + 1);
        // Ids run from 1; the third (index 2, id "3") also gets a list address, base +
        // "/mod/vod/query.php?cid=3&own=1".
        platform::DictRef item =
            Dictionary::of({{"id", id}, {"title", kVodCategoryTitles[i]}, {"icon", origin_ + "/pic/vc" + id + ".png"}});
        // One category names its own list, as the backend may.
        if (i == 2) item->set("list", base_ + "/mod/vod/query.php?cid=" + id + "&own=1");
        list->add(Value(item));
    }
    return Value(list);
}

namespace {

// "时长 m:ss" of the clip's length.
std::string durationNote() {
    // A 95-second clip would read "时长 1:35".
    char note[32];
    std::snprintf(note, sizeof note, "时长 %d:%02d", VodRoutes::kDurationSeconds / 60,
                  VodRoutes::kDurationSeconds % 60);
    return note;
}

}  // namespace

Value VodRoutes::video(const std::string& list, int index) const {
    // Texts and addresses number from 1, but the id is 3000 plus the 0-based index: list "c2",
    // index 0 gives id 3000, sid "vc2-1" and pictures "/pic/vc2-1-small.png" and "/pic/vc2-1.png".
    const std::string n = std::to_string(index + 1);
    const std::string name = list + "-" + n;
    return Value(Dictionary::of({{"id", 3000 + index},
                                 {"sid", "v" + name},
                                 {"title", "视频 " + name},
                                 {"intro", "第 " + n + " 个视频的简介。"},
                                 {"note", durationNote()},
                                 {"pic", origin_ + "/pic/v" + name + "-small.png"},
                                 {"bigpic", origin_ + "/pic/v" + name + ".png"},
                                 {"pubdate", "2026-12-10"},
                                 {"mp4", origin_ + "/video/v" + name + ".mp4"},
                                 {"m3u8", ""},
                                 {"content", "视频 " + name + " 的介绍：一段写给详情页的较长文字。"},
                                 {"metadata", Value(Dictionary::of({{"duration", kDurationSeconds}}))}}));
}

TestResponse VodRoutes::videos(const platform::DictRef& query) const {
    std::string list = "rank";
    int count = kVideoCount;
    // A recommend query wins over cid; with neither, the 12-item ranking is served.
    if (query->get("q").str() == "recommend") {
        list = "rec";
        count = kRecommendCount;
    } else if (query->has("cid")) {
        list = "c" + query->get("cid").str();
    }
    ArrayRef items = Array::make();
    // Hot items form their own list (e.g. "c2hot") of three and ignore offset.
    if (query->has("hot")) {
        for (int i = 0; i < kHotCount; ++i) items->add(video(list + "hot", i));
    } else {
        // A negative offset counts as 0; offset 10 of 12 gives items 10 and 11, and an offset past
        // the end gives an empty list.
        const int offset = std::max(0, query->get("offset").intValue());
        for (int i = offset; i < count && i < offset + kVodPageSize; ++i) items->add(video(list, i));
    }
    return jsonReply(Value(Dictionary::of({{"status", 1}, {"list", Value(items)}})));
}

std::optional<TestResponse> VodRoutes::answer(const std::string& endpoint, const platform::DictRef& query) const {
    const bool objectShape = query->get("shape").str() == "object";
    // category.php with "type" falls through to none, leaving it to the type route.
    if (endpoint == "/mod/vod/category.php" && !query->has("type"))
        return objectShape ? jsonReply(Value(Dictionary::of({{"status", 1}}))) : jsonReply(categories());
    if (endpoint == "/mod/vod/query.php")
        return objectShape ? jsonReply(Value(Dictionary::of({{"status", 1}}))) : videos(query);
    // NAME.png maps to the picture file "tab-NAME.png"; an empty body answers 404 in plain text.
    constexpr std::string_view kIconPrefix = "/mod/vod/icon/";
    if (endpoint.rfind(kIconPrefix, 0) == 0) {
        TestResponse response;
        response.body = pictures_.file("tab-" + endpoint.substr(kIconPrefix.size()));
        if (response.body.empty()) return TestResponse::text("no such icon", 404);
        response.header("Content-Type", "image/png");
        return response;
    }
    return std::nullopt;
}

}  // namespace tools::fixture
