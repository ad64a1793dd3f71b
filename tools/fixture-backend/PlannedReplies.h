#pragma once
// Replies planned for a path of the fixture backend, one request each, ahead of the route's own
// answer: a status and body, or a connection closed without a reply. Thread-safe.
//
// Control path: /_fixture/plan?path=P[&status=S][&body=TEXT][&type=T][&close=1][&count=N]
//   the next N (1 by default) requests to P meet the reply (status 200 and type
//   "application/json" unless given); /_fixture/plan/clear drops every plan.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "tools/httpserver/HttpTestServer.h"

namespace tools::fixture {

class PlannedReplies {
public:
    // The planned reply for a request to the path, once; none when nothing is planned.
    std::optional<tvapp::test::TestResponse> take(const std::string& path);
    // A control path below "/_fixture/plan".
    tvapp::test::TestResponse control(const std::string& command, const platform::DictRef& query);

private:
    std::mutex mutex_;  // guards plans_
    std::map<std::string, std::vector<tvapp::test::TestResponse>> plans_;
};

}  // namespace tools::fixture
