#pragma once
// A bookmarking service on a loopback peer over TLS (the test CA's server certificate) for the
// bookmark sharer's tests: "/api/v2/bookmarks" wants the one account's Basic credentials and
// the API key ("key"), answers a GET with the account's bookmarks and records each POST's form
// fields, decoded once. Wrong credentials or key answer 401. The account's password and the
// key are the peer's canaries, the password with ":" and "/" in front (a Basic header carries
// them as typed) and the key with "&" behind (a form escapes it).
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "tests/support/providers/LoopbackPeer.h"

namespace tvapp::test {

class DiigoTestProvider {
public:
    using Fields = std::map<std::string, std::string>;

    explicit DiigoTestProvider(std::string user);
    DiigoTestProvider(const DiigoTestProvider&) = delete;
    DiigoTestProvider& operator=(const DiigoTestProvider&) = delete;

    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    const std::string& key() const { return key_; }

    // "https://127.0.0.1:PORT".
    std::string baseUrl() const { return peer_.server().baseUrl(); }
    std::vector<TestRequest> requests() const { return peer_.requests(); }
    SecretCanaries& canaries() { return peer_.canaries(); }
    // The body a good save answers (a note naming the bookmark unless set).
    void setSaveReply(std::string body);
    // The status every request answers when set (0: normal answers).
    void setStatus(int status) { status_ = status; }

    std::vector<Fields> saved() const;
    // The user name and password of each request's Basic header, decoded ("" when none).
    std::vector<std::string> credentialsSeen() const;

    // "a%2Fb+c" as "a/b c".
    static std::string formDecode(const std::string& text);

private:
    TestResponse answer(const TestRequest& request);

    std::string user_, password_, key_;  // set before the route exists
    std::atomic<int> status_{0};
    mutable platform::Mutex lock_;
    std::string saveReply_ GUARDED_BY(lock_) = R"({"message":"Saved 1 bookmark."})";
    std::vector<Fields> saved_ GUARDED_BY(lock_);
    std::vector<std::string> credentials_ GUARDED_BY(lock_);
    LoopbackPeer peer_{true};  // goes first, with the threads that use the above
};

}  // namespace tvapp::test
