/*
 * Keeps a queue of canned replies for each request path. control fills the queues and take drains
 * them, and both hold one mutex, so server threads can call them concurrently.
 */
#include "tools/fixture-backend/PlannedReplies.h"

#include <algorithm>

#include "tools/fixture-backend/Replies.h"

namespace tools::fixture {

using tvapp::test::TestResponse;

// Hands out the oldest planned reply first and removes it. A path whose queue has run empty stays
// in the map with no replies, and take returns none for it.
std::optional<TestResponse> PlannedReplies::take(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = plans_.find(path);
    if (it == plans_.end() || it->second.empty()) return std::nullopt;
    TestResponse reply = it->second.front();
    it->second.erase(it->second.begin());
    return reply;
}

TestResponse PlannedReplies::control(const std::string& command, const platform::DictRef& query) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (command == "/clear") {
        plans_.clear();
        return statusReply(1, "cleared");
    }
    // Any command other than an empty one or "/clear" is refused.
    if (!command.empty()) return TestResponse::text("unknown plan command", 404);
    const std::string path = query->get("path").str();
    if (path.empty()) return TestResponse::text("plan needs a path", 400);
    TestResponse reply;
    // close takes precedence over status, body and type.
    if (query->get("close").boolValue()) {
        reply = TestResponse::withFault(TestResponse::Fault::CloseWithoutReply);
    } else {
        const platform::Value type = query->get("type");
        reply =
            TestResponse::text(query->get("body").str(), query->has("status") ? query->get("status").intValue() : 200,
                               type.isString() ? type.str() : "application/json");
    }
    // A missing count, or one below 1, still plans one reply. count=3 appends three copies after
    // any replies already queued for the path.
    const int count = std::max(1, query->has("count") ? query->get("count").intValue() : 1);
    auto& planned = plans_[path];
    planned.insert(planned.end(), static_cast<size_t>(count), reply);
    return statusReply(1, "planned");
}

}  // namespace tools::fixture
