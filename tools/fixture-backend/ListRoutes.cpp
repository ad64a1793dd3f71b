/*
 * Builds the fixture's news-list replies and answers picture requests, computing every value from
 * the item index and the query. answer sends the three list endpoints to page or hot. page serves
 * up to kPageSize items from the offset, or the malformed shape the query asks for. newsItem and
 * hotItem give picture addresses under origin_, whose names picture later reads back. It reads
 * prefixes that refuse or delay the reply, and suffixes that still show the base item.
 */
#include "tools/fixture-backend/ListRoutes.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tools/fixture-backend/NewsRoutes.h"
#include "tools/fixture-backend/Replies.h"

namespace tools::fixture {

using platform::Array;
using platform::ArrayRef;
using platform::Dictionary;
using platform::Value;
using tvapp::test::TestResponse;

namespace {

constexpr int kListSlowPictureMs = 800;

bool listNameEndsWith(const std::string& name, std::string_view end) {
    // The name must be strictly longer than the ending, so a bare "-small" is never cut to
    // nothing.
    return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

// A video category's number from its tile's name ("vc3"), or 0.
int listCategoryTile(const std::string& name) {
    // Needs "vc" and at least one digit, and nothing else; "vc0" gives 0, which means no tile.
    if (name.size() < 3 || name.compare(0, 2, "vc") != 0) return 0;
    if (!std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
    return std::atoi(name.c_str() + 2);
}

}  // namespace

Value ListRoutes::newsItem(int index, const std::string& category, const std::string& pics) const {
    // Items are numbered from 1: index 0 is "n1" with id 1000.
    const std::string n = std::to_string(index + 1);
    const std::string prefix = category.empty() ? "" : "[" + category + "] ";
    platform::DictRef item =
        Dictionary::of({{"id", 1000 + index},
                        {"sid", "n" + n},
                        {"title", prefix + "新闻 " + n},
                        {"intro", "第 " + n + " 条新闻的摘要, 写给列表的第二行。"},
                        {"note", "2026-12-" + std::string(index < 9 ? "0" : "") + std::to_string(1 + index % 28)},
                        {"pubdate", "2026-12-12 08:00:00"}});
    // Every third item has no picture.
    if (index % 3 != 2) {
        // With pics "slow", item 0's picture is /pic/slow-n1.png, which picture then delays.
        const std::string name = (pics.empty() ? "" : pics + "-") + "n" + n;
        item->set("pic", origin_ + "/pic/" + name + ".png");
    }
    // Only the first item carries the whole article.
    if (index == 0) addNewsArticle(*item, origin_);
    return Value(item);
}

Value ListRoutes::hotItem(int index) const {
    const std::string n = std::to_string(index + 1);
    return Value(Dictionary::of({{"id", 2000 + index},
                                 {"sid", "h" + n},
                                 {"title", "头条 " + n},
                                 {"intro", "头条新闻 " + n},
                                 {"pic", origin_ + "/pic/h" + n + "-small.png"},
                                 {"bigpic", origin_ + "/pic/h" + n + ".png"}}));
}

TestResponse ListRoutes::page(const platform::DictRef& query, const std::string& category) const {
    const std::string shape = query->get("shape").str();
    if (shape == "nolist") return jsonReply(Value(Dictionary::of({{"status", 1}, {"msg", "ok"}})));
    if (shape == "notarray") return jsonReply(Value(Dictionary::of({{"list", Value(Dictionary::of({{"a", 1}}))}})));
    // A negative or missing offset reads as 0. Offset 20 gives items 20 to 22, and an offset of 23
    // or more gives an empty list.
    const int offset = std::max(0, query->get("offset").intValue());
    ArrayRef list = Array::make();
    const std::string pics = query->get("pics").str();
    for (int i = offset; i < kNewsCount && i < offset + kPageSize; ++i) list->add(newsItem(i, category, pics));
    if (shape == "mixed") {
        list->add(Value(7));
        list->add(Value("not an item"));
    }
    return jsonReply(Value(Dictionary::of({{"status", 1}, {"list", Value(list)}})));
}

TestResponse ListRoutes::hot(const platform::DictRef& query) const {
    ArrayRef list = Array::make();
    // Only "empty" empties the list; any other value gives both items.
    if (query->get("hot").str() != "empty")
        for (int i = 0; i < 2; ++i) list->add(hotItem(i));
    return jsonReply(Value(Dictionary::of({{"status", 1}, {"list", Value(list)}})));
}

std::optional<TestResponse> ListRoutes::answer(const std::string& endpoint, const platform::DictRef& query) const {
    // Any "hot" key, even hot=0, makes query.php the hot list.
    if (endpoint == "/mod/news/query.php") return query->has("hot") ? hot(query) : page(query, "");
    if (endpoint == "/mod/news/list.php") return page(query, query->get("cateid").str());
    if (endpoint == "/mod/news/hot.php") return hot(query);
    return std::nullopt;
}

std::optional<TestResponse> ListRoutes::picture(const std::string& path) const {
    constexpr std::string_view kPrefix = "/pic/";
    // The path needs "/pic/", at least one name character and ".png", so it is at least 10
    // characters long.
    if (path.rfind(kPrefix, 0) != 0 || path.size() < kPrefix.size() + 5 || path.substr(path.size() - 4) != ".png")
        return std::nullopt;
    const std::string name = path.substr(kPrefix.size(), path.size() - kPrefix.size() - 4);
    if (name.rfind("refuse-", 0) == 0) return TestResponse::withFault(TestResponse::Fault::CloseWithoutReply);
    // The sleep blocks this request's thread, and the picture is then served as usual.
    if (name.rfind("slow-", 0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(kListSlowPictureMs));
    TestResponse response;
    if (const int tile = listCategoryTile(name))
        response.body = pictures_.file("category-" + std::to_string(tile) + ".png");
    if (response.body.empty()) {
        std::string item = name;
        for (std::string_view size : {"-small", "-thumb"})
            if (listNameEndsWith(item, size)) item.resize(item.size() - size.size());
        response.body = pictures_.item(item);
    }
    response.header("Content-Type", "image/png");
    return response;
}

}  // namespace tools::fixture
