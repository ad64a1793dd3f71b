/*
 * Shared reply helpers for the fixture backend. They turn a value into JSON text or into a JSON
 * reply, and build a {"status","msg"} reply on top of that. They also percent-escape everything
 * except letters, digits and "-._~", and read a whole file as bytes.
 */
#include "tools/fixture-backend/Replies.h"

#include <fstream>
#include <sstream>

#include "src/common/json/JSONSerializing.h"
#include "src/common/utils/PercentEscape.h"

namespace tools::fixture {

std::string jsonText(const platform::Value& v) { return common::json::serializing::JSONString(v).str(); }

tvapp::test::TestResponse jsonReply(const platform::Value& v, int status) {
    return tvapp::test::TestResponse::text(jsonText(v), status, "application/json");
}

tvapp::test::TestResponse statusReply(int status, const std::string& msg) {
    return jsonReply(platform::Value(platform::Dictionary::of({{"status", status}, {"msg", msg}})));
}

std::string unreservedEscape(std::string_view text) {
    static constexpr auto kUnreserved = common::utils::EscapeTable::alphanumericsAnd("-._~");
    return common::utils::percentEscape(text, kUnreserved);
}

std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // An unreadable file and an empty file both give an empty string, so callers cannot tell them
    // apart.
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace tools::fixture
