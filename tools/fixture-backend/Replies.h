#pragma once
// Reply pieces every route file of the fixture backend uses.
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "tools/httpserver/HttpTestServer.h"

namespace tools::fixture {

// The value as JSON text.
std::string jsonText(const platform::Value& v);
// The value as an "application/json" reply.
tvapp::test::TestResponse jsonReply(const platform::Value& v, int status = 200);
// {"status": status, "msg": msg}, as the backend answers a post.
tvapp::test::TestResponse statusReply(int status, const std::string& msg);
// Every byte but RFC 3986's unreserved characters percent-escaped (query and fragment values).
std::string unreservedEscape(std::string_view text);
// The file's bytes; empty when it cannot be read.
std::string readFileBytes(const std::string& path);

}  // namespace tools::fixture
