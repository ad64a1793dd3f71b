/*
 * Answers the two bookmark routes of a CredentialTestPeer through one check: answer compares the
 * call's credentials with "user:password", refuses 401 on any difference, and otherwise returns
 * the route's fixed XML.
 */
#include "tests/support/providers/PinboardTestProvider.h"

namespace tvapp::test {

PinboardTestProvider::PinboardTestProvider(std::string user) : CredentialTestPeer(std::move(user), "/?:x") {
    route("POST", "/v1/posts/get", [this](const Call& call) { return answer(call, "<posts user=\"me\"/>"); });
    route("GET", "/v1/posts/add", [this](const Call& call) { return answer(call, "<result code=\"done\"/>"); });
}

TestResponse PinboardTestProvider::answer(const Call& call, std::string body) const {
    if (call.credentials != user() + ":" + password()) return refuse(401, "401 Forbidden");
    return TestResponse::text(std::move(body), 200, "text/xml");
}

}  // namespace tvapp::test
