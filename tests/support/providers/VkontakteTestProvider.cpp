/*
 * Serves the wall service's routes on one loopback TLS peer under the host "vk.localhost".
 * authorize answers with a redirect whose fragment depends on the Login set. method checks the
 * token and user id of three method calls before any captcha or failure the test asked for. upload
 * summarises a multipart picture and answers fixed server, photo and hash values, which
 * saveWallPhoto later demands back. One mutex guards the settings and the recorded calls and
 * uploads.
 */
#include "tests/support/providers/VkontakteTestProvider.h"

#include "tests/support/MultipartParser.h"

namespace tvapp::test {

namespace {

constexpr const char* kVkontakteHost = "vk.localhost";

// A picture of one pixel, the captcha's stand-in.
constexpr char kVkontakteCaptchaPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01"
    "\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63\x64\x60\xf8\x5f"
    "\x0f\x00\x02\x87\x01\x80\xeb\x47\xba\x92\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

TestResponse vkontakteJson(const std::string& body) { return TestResponse::text(body, 200, "application/json"); }

// The message and any extra members are inserted as given, unescaped; vkontakteError(5, "x") gives
// {"error":{"error_code":5,"error_msg":"x"}}.
TestResponse vkontakteError(int code, const std::string& message, const std::string& more = "") {
    return vkontakteJson(R"({"error":{"error_code":)" + std::to_string(code) + R"(,"error_msg":")" + message + "\"" +
                         more + "}}");
}

// A JSON string's text with its quotes.
std::string vkontakteQuoted(const std::string& text) {
    // Only quotes and backslashes are escaped: a"b becomes "a\"b".
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

VkontakteTestProvider::VkontakteTestProvider() : token_(peer_.canaries().make("token")) {
    peer_.handle("GET", kVkontakteHost, "/oauth/authorize", [this](const TestRequest& r) { return authorize(r); });
    for (const char* name : {"wall.post", "photos.getWallUploadServer", "photos.saveWallPhoto"})
        peer_.handle("GET", kVkontakteHost, std::string("/method/") + name,
                     [this](const TestRequest& r) { return method(r); });
    peer_.handle("POST", kVkontakteHost, "/upload", [this](const TestRequest& r) { return upload(r); });
    // The captcha image is served from its byte table without the array's terminating zero.
    peer_.script(
        "GET", kVkontakteHost, "/captcha.php",
        {TestResponse::text(std::string(kVkontakteCaptchaPng, sizeof kVkontakteCaptchaPng - 1), 200, "image/png")});
}

void VkontakteTestProvider::setLogin(Login login, std::string expiresIn) {
    const platform::MutexLock lock(lock_);
    login_ = login;
    expiresIn_ = std::move(expiresIn);
}

// Clearing captchaAsked_ re-arms the one-time captcha even if it was already asked.
void VkontakteTestProvider::askCaptchaOnce(std::string method, std::string answer) {
    const platform::MutexLock lock(lock_);
    captchaMethod_ = std::move(method);
    captchaAnswer_ = std::move(answer);
    captchaAsked_ = false;
}

void VkontakteTestProvider::failMethod(std::string method, std::string text) {
    const platform::MutexLock lock(lock_);
    failedMethod_ = std::move(method);
    failureText_ = std::move(text);
}

std::vector<VkontakteTestProvider::Call> VkontakteTestProvider::calls() const {
    const platform::MutexLock lock(lock_);
    return calls_;
}

std::vector<std::string> VkontakteTestProvider::uploads() const {
    const platform::MutexLock lock(lock_);
    return uploads_;
}

TestResponse VkontakteTestProvider::authorize(const TestRequest& request) {
    const PeerFields query = peerFormFields(request.query());
    const auto value = [&](const char* name) { return query.count(name) ? query.at(name) : std::string(); };
    // Any wrong response_type, redirect_uri or scope answers 400 instead of a redirect.
    if (value("response_type") != "token" || value("redirect_uri") != baseUrl() + "/blank.html" ||
        value("scope") != "wall,photos")
        return TestResponse::text("bad authorise request", 400);
    const platform::MutexLock lock(lock_);
    std::string fragment;
    // NoUserId always writes expires_in, even when empty, and names no user; Grant and WrongState
    // drop expires_in when it is empty.
    switch (login_) {
        case Login::Deny:
            fragment = "error=access_denied&error_reason=user_denied&error_description=User%20denied%20your%20request";
            break;
        case Login::NoUserId: fragment = "access_token=" + token_ + "&expires_in=" + expiresIn_; break;
        case Login::WrongState:
        case Login::Grant:
            fragment = "access_token=" + token_ + (expiresIn_.empty() ? "" : "&expires_in=" + expiresIn_) +
                       "&user_id=" + kUserId;
            break;
    }
    // State is appended after every outcome, Deny included, and WrongState sends "other" instead
    // of the given value. With state "abc" and the default expiry, Grant ends in
    // "access_token=<token>&expires_in=86400&user_id=7301&state=abc".
    fragment += "&state=" + (login_ == Login::WrongState ? std::string("other") : value("state"));
    return LoopbackPeer::redirect(baseUrl() + "/blank.html#" + fragment);
}

TestResponse VkontakteTestProvider::method(const TestRequest& request) {
    // "/method/wall.post" gives the name "wall.post".
    const std::string name = request.path().substr(std::string("/method/").size());
    PeerFields fields = peerFormFields(request.query());
    const platform::MutexLock lock(lock_);
    // The call is recorded before any check, so refused calls appear too. It is also recorded
    // before the operator[] reads below add empty entries to fields.
    calls_.push_back({name, fields});
    if (fields["access_token"] != token_ || fields["owner_id"] != kUserId)
        return vkontakteError(5, "User authorization failed: invalid access_token.");
    // The first call after askCaptchaOnce gets error 14 with the sid and image address; later
    // calls that lack the sid and answer get a bare error 14.
    if (name == captchaMethod_) {
        if (!captchaAsked_) {
            captchaAsked_ = true;
            return vkontakteError(14, "Captcha needed",
                                  std::string(R"(,"captcha_sid":")") + kCaptchaSid + R"(","captcha_img":")" +
                                      baseUrl() + "/captcha.php?sid=" + kCaptchaSid + "\"");
        }
        if (fields["captcha_sid"] != kCaptchaSid || fields["captcha_key"] != captchaAnswer_)
            return vkontakteError(14, "Captcha needed");
    }
    // A set failure comes only after the token and captcha checks pass.
    if (name == failedMethod_ && !failureText_.empty()) return vkontakteError(100, failureText_);
    if (name == "photos.getWallUploadServer")
        return vkontakteJson(R"({"response":{"upload_url":")" + baseUrl() + R"(/upload?act=do_add"}})");
    if (name == "photos.saveWallPhoto") {
        // The three values upload handed out must come back exactly.
        if (fields["server"] != kServer || fields["photo"] != kPhoto || fields["hash"] != kHash)
            return vkontakteError(100, "One of the parameters specified was missing or invalid");
        return vkontakteJson(std::string(R"({"response":[{"id":"photo7301_54"},{"id":")") + kPhotoId + "\"}]}");
    }
    // Every other method, wall.post included, answers post_id 17.
    return vkontakteJson(R"({"response":{"post_id":17}})");
}

TestResponse VkontakteTestProvider::upload(const TestRequest& request) {
    const auto parts = parseMultipart(request.body, multipartBoundaryOf(request.header("Content-Type").value_or("")),
                                      MultipartReading::Strict);
    std::string seen = "unreadable";
    if (parts) {
        seen.clear();
        // Each part adds "name fileName size", with "-" when it has no file name; a part "photo"
        // from "a.jpg" of 1200 bytes gives "photo a.jpg 1200".
        for (const auto& part : *parts)
            seen += part.name + " " + part.fileName.value_or("-") + " " + std::to_string(part.content.size()) + "\n";
    }
    {
        const platform::MutexLock lock(lock_);
        uploads_.push_back(seen);
    }
    // The answer is the same whether or not the body was read. kPhoto is quoted because it holds
    // JSON text, while kServer goes in bare as a number.
    return vkontakteJson(std::string(R"({"server":)") + kServer + R"(,"photo":)" + vkontakteQuoted(kPhoto) +
                         R"(,"hash":")" + kHash + "\"}");
}

}  // namespace tvapp::test
