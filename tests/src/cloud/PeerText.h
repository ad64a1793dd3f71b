#pragma once
// Text helpers the loopback storage peers share: reading escaped paths and queries as a server
// does, and escaping text into XML replies.
#include <map>
#include <string>

#include "tests/support/HttpTestServer.h"

namespace cloud_test {

// Decodes "%XX" escapes (a malformed one stays as it is); with `plusIsBlank`, "+" reads as a
// blank, as form-encoded queries do.
std::string percentDecode(const std::string& text, bool plusIsBlank);
// The query's items, names and values decoded.
std::map<std::string, std::string> parseQuery(const std::string& query, bool plusIsBlank);
std::string xmlEscape(const std::string& text);
// The path of the request line as sent (still escaped), without the query.
std::string rawPath(const tvapp::test::TestRequest& request);

}  // namespace cloud_test
