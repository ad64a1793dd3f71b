/*
 * Answers the station's microblog-mirror endpoints from the shared MicroblogFixtures data. Lists
 * and pages come straight from the fixtures, cut to kPageSize. Each status read also raises a
 * per-status counter in reads_, held under mutex_ because the server answers on several threads.
 */
#include "tools/fixture-backend/SnsRoutes.h"

#include "tools/fixture-backend/Replies.h"

namespace tools::fixture {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using tvapp::test::TestResponse;

std::optional<TestResponse> SnsRoutes::answer(const std::string& endpoint, const platform::DictRef& query) {
    if (endpoint == "/mod/sns/friends.php")
        return jsonReply(Value(Dictionary::of({{"users", Value(Array::make(data_.accounts()))}})));
    // An absent uid or maxmid is passed on as textOf gives it, so one endpoint serves both the
    // whole feed and one account's feed, with or without paging.
    if (endpoint == "/mod/sns/feeds.php") {
        const auto all =
            data_.statuses(MicroblogFixtures::textOf(query, "uid"), MicroblogFixtures::textOf(query, "maxmid"));
        return jsonReply(Value(Dictionary::of({{"statuses", MicroblogFixtures::page(all, kPageSize)}})));
    }
    if (endpoint == "/mod/sns/status.php") return status(query);
    if (endpoint == "/mod/sns/comments.php") {
        const auto all = data_.comments(query->get("mid").str(), MicroblogFixtures::textOf(query, "maxcid"));
        return jsonReply(Value(Dictionary::of({{"comments", MicroblogFixtures::page(all, kPageSize)}})));
    }
    if (endpoint == "/mod/sns/callback.php")
        return TestResponse::text(
            "<html><head><title>授权完成</title></head><body><p>授权完成，请返回应用。</p></body></html>", 200,
            "text/html; charset=utf-8");
    return std::nullopt;
}

TestResponse SnsRoutes::status(const platform::DictRef& query) {
    const std::string mid = query->get("mid").str();
    Value found = data_.status(mid);
    // An unknown mid gets an error dictionary and is not counted, so reads_ only ever holds ids
    // that exist.
    if (!found.isDictionary()) return jsonReply(Value(Dictionary::of({{"error", "微博不存在"}})));
    int reads = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The first read of a status yields 1, the second 2, and so on. The lock covers only the
        // increment, so two threads reading at once still get different numbers.
        reads = ++reads_[mid];
    }
    platform::DictRef status = found.dict()->mutableCopy();
    // For example, a status with 3 reposts in the fixtures comes back with 5 on its second read.
    // Its comment count grows by the same amount.
    status->set("reposts_count", found["reposts_count"].intValue() + reads);
    status->set("comments_count", found["comments_count"].intValue() + reads);
    return jsonReply(Value(status));
}

}  // namespace tools::fixture
