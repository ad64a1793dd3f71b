#pragma once
// The wall service's stand-in for the VKontakte sharer's tests, on "vk.localhost" over TLS:
// the authorise page redirects to the blank page with the token, the user id, the expiry it is
// told and the "state" it was given (or a denial, or a redirect naming no user); the method
// calls want the token it handed out; the upload takes a strict multipart picture and answers
// server, photo (a JSON text) and hash; saving the photo checks those three came back as
// given. A method can be made to ask for a captcha once; the repeat must bring the sid and
// the answer. Every method call is recorded with its decoded query.
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "tests/support/providers/LoopbackPeer.h"
#include "tests/support/providers/PeerFormFields.h"

namespace tvapp::test {

class VkontakteTestProvider {
public:
    enum class Login { Grant, Deny, NoUserId, WrongState };
    struct Call {
        std::string method;  // "wall.post", ...
        PeerFields fields;
    };
    // The upload's answer, as the service gives it.
    static constexpr const char* kServer = "6021";
    static constexpr const char* kPhoto = R"([{"photo":"9a4e","sizes":[["s","x&y"]]}])";
    static constexpr const char* kHash = "h=1&2";
    static constexpr const char* kPhotoId = "photo7301_55";
    static constexpr const char* kCaptchaSid = "812";
    static constexpr const char* kUserId = "7301";

    VkontakteTestProvider();

    // "https://vk.localhost:PORT".
    std::string baseUrl() const { return peer_.url("vk.localhost", ""); }
    const std::string& token() const { return token_; }
    LoopbackPeer& peer() { return peer_; }

    void setLogin(Login login, std::string expiresIn);
    // The next call of the method answers "Captcha needed"; its repeat must carry the sid and
    // this answer.
    void askCaptchaOnce(std::string method, std::string answer);
    // Calls of the method answer the service's error with this text (empty text: none do).
    void failMethod(std::string method, std::string text);

    std::vector<Call> calls() const;
    // The multipart parts of each upload, strictly read ("unreadable" for a body that is not).
    std::vector<std::string> uploads() const;

private:
    TestResponse authorize(const TestRequest& request);
    TestResponse method(const TestRequest& request);
    TestResponse upload(const TestRequest& request);

    LoopbackPeer peer_{true};
    const std::string token_;
    mutable platform::Mutex lock_;
    Login login_ GUARDED_BY(lock_) = Login::Grant;
    std::string expiresIn_ GUARDED_BY(lock_) = "86400";
    std::string captchaMethod_ GUARDED_BY(lock_);
    std::string captchaAnswer_ GUARDED_BY(lock_);
    bool captchaAsked_ GUARDED_BY(lock_) = false;
    std::string failedMethod_ GUARDED_BY(lock_);
    std::string failureText_ GUARDED_BY(lock_);
    std::vector<Call> calls_ GUARDED_BY(lock_);
    std::vector<std::string> uploads_ GUARDED_BY(lock_);
};

}  // namespace tvapp::test
