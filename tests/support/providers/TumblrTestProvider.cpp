/*
 * Both routes first require the "email" and "password" fields to match the account, and refuse 403
 * otherwise. write then judges the post by its "type" field and, for a photo, by its "data" part.
 */
#include "tests/support/providers/TumblrTestProvider.h"

namespace tvapp::test {

TumblrTestProvider::TumblrTestProvider(std::string user) : CredentialTestPeer(std::move(user)) {
    route("POST", "/api/authenticate",
          [this](const Call& call) { return accepts(call) ? TestResponse::text("<tumblr/>") : refuse(403); });
    route("POST", "/api/write", [this](const Call& call) { return accepts(call) ? write(call) : refuse(403); });
}

bool TumblrTestProvider::accepts(const Call& call) const {
    const auto email = call.fields.find("email");
    const auto password = call.fields.find("password");
    return email != call.fields.end() && email->second == user() && password != call.fields.end() &&
           password->second == this->password();
}

TestResponse TumblrTestProvider::write(const Call& call) {
    const auto type = call.fields.find("type");
    if (type == call.fields.end()) return refuse(400, "no type");
    // Any type but "photo" is accepted at once with 201 and body "1001", and its other fields go
    // unchecked.
    if (type->second != "photo") return TestResponse::text("1001", 201);
    // Only the first part named "data" decides: its header text must name image/jpg and its
    // content must start with those two bytes.
    for (const MultipartPart& part : call.parts)
        if (part.name == "data")
            return part.headerText.find("Content-Type: image/jpg") != std::string::npos &&
                           part.content.rfind("\xFF\xD8", 0) == 0
                       ? TestResponse::text("1002", 201)
                       : refuse(400, "not a photo");
    return refuse(400, "no data");
}

}  // namespace tvapp::test
