/*
 * Imitates a feed reader and its login service on a credential peer: login() checks the account
 * and answers the session lines, and the token and edit routes both go through signedIn(), which
 * wants the Auth header and the SID cookie.
 */
#include "tests/support/providers/GoogleReaderTestProvider.h"

namespace tvapp::test {

GoogleReaderTestProvider::GoogleReaderTestProvider(std::string user)
    : CredentialTestPeer(std::move(user)),
      sid_(canaries().make("token")),
      lsid_(canaries().make("token")),
      auth_(canaries().make("token")),
      token_(canaries().make("token")) {
    route("POST", "/accounts/ClientLogin", [this](const Call& call) { return login(call); });
    route("GET", "/reader/api/0/token", [this](const Call& call) {
        return signedIn(call) ? TestResponse::text(token_) : refuse(401, "Unauthorized");
    });
    route("POST", "/reader/api/0/item/edit", [this](const Call& call) {
        if (!signedIn(call)) return refuse(401, "Unauthorized");
        // The edit also needs field "T" equal to the token the token route hands out.
        const auto token = call.fields.find("T");
        return token != call.fields.end() && token->second == token_ ? TestResponse::text("OK")
                                                                     : refuse(400, "bad token");
    });
}

std::string GoogleReaderTestProvider::sessionReply() const {
    return "SID=" + sid_ + "\nLSID=" + lsid_ + "\nAuth=" + auth_ + "\n";
}

TestResponse GoogleReaderTestProvider::login(const Call& call) const {
    const auto email = call.fields.find("Email");
    const auto password = call.fields.find("Passwd");
    if (email == call.fields.end() || email->second != user() || password == call.fields.end() ||
        password->second != this->password())
        return refuse(403, "Error=BadAuthentication\n");
    return TestResponse::text(sessionReply());
}

bool GoogleReaderTestProvider::signedIn(const Call& call) const {
    // Wrapping the header in "; " and ";" lets one search find SID as a whole cookie anywhere:
    // "a=1; SID=x" becomes "; a=1; SID=x;", which holds "; SID=x;".
    const std::string cookies = "; " + call.raw.header("Cookie").value_or("") + ";";
    return call.raw.header("Authorization").value_or("") == "GoogleLogin auth=" + auth_ &&
           cookies.find("; SID=" + sid_ + ";") != std::string::npos;
}

}  // namespace tvapp::test
