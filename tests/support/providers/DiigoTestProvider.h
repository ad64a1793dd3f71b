#pragma once
// A bookmarking service on 127.0.0.1 over TLS (the test CA's server certificate) for the
// bookmark sharer's tests: "/api/v2/bookmarks" wants the one account's Basic credentials and
// the API key ("key"), answers a GET with the account's bookmarks and records each POST's form
// fields, decoded once. Wrong credentials or key answer 401.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/httpserver/HttpTestServer.h"

namespace tvapp::test {

class DiigoTestProvider {
public:
    using Fields = std::map<std::string, std::string>;

    DiigoTestProvider(std::string user, std::string password, std::string key);
    DiigoTestProvider(const DiigoTestProvider&) = delete;
    DiigoTestProvider& operator=(const DiigoTestProvider&) = delete;

    // "https://127.0.0.1:PORT".
    std::string baseUrl() const { return server_.baseUrl(); }
    HttpTestServer& server() { return server_; }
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

    const std::string user_, password_, key_;
    std::atomic<int> status_{0};
    mutable std::mutex mutex_;  // guards the three below
    std::string saveReply_ = R"({"message":"Saved 1 bookmark."})";
    std::vector<Fields> saved_;
    std::vector<std::string> credentials_;
    HttpTestServer server_;
};

}  // namespace tvapp::test
