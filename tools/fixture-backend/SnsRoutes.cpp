#include "tools/fixture-backend/SnsRoutes.h"

#include "tools/fixture-backend/Replies.h"

namespace tools::fixture {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using tvapp::test::TestResponse;

namespace {

std::optional<std::string> snsQueryText(const platform::DictRef& query, const char* name) {
    const Value v = query->get(name);
    if (!v.isString()) return std::nullopt;
    return v.str();
}

Value snsPage(const std::vector<Value>& all, size_t size) {
    platform::ArrayRef page = Array::make();
    for (size_t i = 0; i < all.size() && i < size; ++i) page->add(all[i]);
    return Value(page);
}

}  // namespace

std::optional<TestResponse> SnsRoutes::answer(const std::string& endpoint, const platform::DictRef& query) {
    if (endpoint == "/mod/sns/friends.php")
        return jsonReply(Value(Dictionary::of({{"users", Value(Array::make(data_.accounts()))}})));
    if (endpoint == "/mod/sns/feeds.php") {
        const auto all = data_.statuses(snsQueryText(query, "uid"), snsQueryText(query, "maxmid"));
        return jsonReply(Value(Dictionary::of({{"statuses", snsPage(all, kPageSize)}})));
    }
    if (endpoint == "/mod/sns/status.php") return status(query);
    if (endpoint == "/mod/sns/comments.php") {
        const auto all = data_.comments(query->get("mid").str(), snsQueryText(query, "maxcid"));
        return jsonReply(Value(Dictionary::of({{"comments", snsPage(all, kPageSize)}})));
    }
    if (endpoint == "/mod/sns/callback.php")
        return TestResponse::text("<html><head><title>授权完成</title></head><body><p>授权完成，请返回应用。</p></body></html>",
                                  200, "text/html; charset=utf-8");
    return std::nullopt;
}

TestResponse SnsRoutes::status(const platform::DictRef& query) {
    const std::string mid = query->get("mid").str();
    Value found = data_.status(mid);
    if (!found.isDictionary()) return jsonReply(Value(Dictionary::of({{"error", "微博不存在"}})));
    int reads = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reads = ++reads_[mid];
    }
    platform::DictRef status = found.dict()->mutableCopy();
    status->set("reposts_count", found["reposts_count"].intValue() + reads);
    status->set("comments_count", found["comments_count"].intValue() + reads);
    return jsonReply(Value(status));
}

}  // namespace tools::fixture
