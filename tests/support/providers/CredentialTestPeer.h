#pragma once
// The base of the stand-ins for the web services whose sharers log in with a user name (or
// e-mail) and password: a TLS loopback peer holding one account whose password is a canary,
// routes that record each call (its form or query fields decoded once, and the Basic
// credentials), and a status a test may force on a path. A service's peer adds its routes and
// the checks of its own credentials.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "tests/support/providers/LoopbackPeer.h"
#include "tests/support/providers/PeerFormFields.h"
#include "tools/httpserver/MultipartParser.h"

namespace tvapp::test {

class CredentialTestPeer {
public:
    using Fields = PeerFields;
    using Headers = std::vector<std::pair<std::string, std::string>>;

    struct Call {
        std::string method;
        std::string path;
        Fields fields;            // the form body's, else the query's
        std::string credentials;  // "user:password" of a Basic header, "" without one
        // A multipart body's parts, read strictly (none when it does not read; its fields are
        // the parts' names and contents).
        std::vector<MultipartPart> parts;
        TestRequest raw;
    };

    // The password is a canary followed by the tail.
    explicit CredentialTestPeer(std::string user, const std::string& passwordTail = {});
    CredentialTestPeer(const CredentialTestPeer&) = delete;
    CredentialTestPeer& operator=(const CredentialTestPeer&) = delete;
    virtual ~CredentialTestPeer() = default;

    // "https://127.0.0.1:PORT".
    std::string baseUrl() const { return peer_.url("127.0.0.1", ""); }
    const std::string& user() const noexcept { return user_; }
    const std::string& password() const noexcept { return password_; }
    SecretCanaries& canaries() { return peer_.canaries(); }

    // Every later call of the path answers this status, header fields and body (status 0: the
    // service's own answer again).
    void force(const std::string& path, int status, Headers headers = {}, std::string body = {});
    std::vector<Call> calls(std::string_view path) const;

protected:
    using Answer = std::function<TestResponse(const Call&)>;
    // Records every call of the method and path, then answers the forced status or `answer`.
    void route(std::string method, std::string path, Answer answer);
    // The service refuses: status and body.
    static TestResponse refuse(int status, std::string body = {}) {
        return TestResponse::text(std::move(body), status);
    }

private:
    TestResponse take(const TestRequest& request, const Answer& answer);

    const std::string user_;
    LoopbackPeer peer_{true};
    const std::string password_;
    mutable platform::Mutex lock_;
    struct Forced {
        int status;
        Headers headers;
        std::string body;
    };
    std::map<std::string, Forced> forced_ GUARDED_BY(lock_);
    std::vector<Call> calls_ GUARDED_BY(lock_);
};

}  // namespace tvapp::test
