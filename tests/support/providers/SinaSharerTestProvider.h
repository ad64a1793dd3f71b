#pragma once
// The Sina microblog's OAuth 1.0 interface as its status sharer uses it, on 127.0.0.1: the
// three legs below "/oauth/" and the xAuth exchange (an OAuth1TestProvider, whose loopback peer
// and canaries this service shares), and the calls, each behind the shared verifier so only the
// tokens it handed out sign them:
//   POST /statuses/update.json                 form "status"
//   POST /statuses/upload.json                 multipart "pic" and "status"
//   POST /account/update_profile_image.json    multipart "image"
//   POST /friendships/create/<account>.json    a follow of the account given at construction
// Every verified call is recorded with what it carried; what a path answers is set by the test.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/providers/OAuth1TestProvider.h"

namespace tvapp::test {

class SinaSharerTestProvider {
public:
    // What a verified call carried: the form fields, or the multipart parts by name.
    struct Call {
        std::string path;
        std::string contentType;
        std::map<std::string, std::string> fields;  // form fields, or the text of each part
        std::vector<std::string> partNames;         // multipart only, in order
        std::map<std::string, std::string> partHeaders;
    };

    explicit SinaSharerTestProvider(std::string followAccount = "2718281828");
    SinaSharerTestProvider(const SinaSharerTestProvider&) = delete;
    SinaSharerTestProvider& operator=(const SinaSharerTestProvider&) = delete;

    // "http://127.0.0.1:PORT".
    std::string baseUrl() const { return legs_.server().baseUrl(); }
    OAuth1TestProvider& legs() { return legs_; }
    const OAuth1TestProvider::Options& options() const { return legs_.options(); }
    std::pair<std::string, std::string> issueAccessToken() { return legs_.issueAccessToken(); }
    // The reply of a call path (200 with a small JSON status unless set).
    void setReply(const std::string& path, int status, std::string body);

    // The verified calls, in order.
    std::vector<Call> calls() const;

private:
    TestResponse record(const TestRequest& request);

    OAuth1TestProvider legs_;
    mutable std::mutex mutex_;  // guards the two below
    std::map<std::string, std::pair<int, std::string>> replies_;
    std::vector<Call> calls_;
};

}  // namespace tvapp::test
