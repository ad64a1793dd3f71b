#pragma once
// A microblog service's OAuth 1.0 interface as its sharer uses it, on 127.0.0.1: the three legs
// and the xAuth exchange (an OAuth1TestProvider, whose loopback peer and canaries this service
// shares) and the service's own calls, each behind the shared verifier so only the tokens it
// handed out sign them. Every verified call is recorded with what it carried (form fields, or
// multipart parts by name); what a call path answers is set by the test.
//
// sinaOptions() places the calls where the Sina microblog has them:
//   POST /statuses/update.json                 form "status"
//   POST /statuses/upload.json                 multipart "pic" and "status"
//   POST /account/update_profile_image.json    multipart "image"
//   POST /friendships/create/<account>.json    a follow
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/providers/OAuth1TestProvider.h"

namespace tvapp::test {

class MicroblogTestProvider {
public:
    struct Options {
        OAuth1TestProvider::Options legs;
        std::vector<std::string> callPaths;
    };
    // What a verified call carried.
    struct Call {
        std::string method;
        std::string path;
        std::string contentType;
        std::map<std::string, std::string> fields;  // form fields, or the text of each part
        std::vector<std::string> partNames;         // multipart only, in order
        std::map<std::string, std::string> partHeaders;
        std::string body;  // as received
    };

    static Options sinaOptions(const std::string& followAccount);
    // NetEase: "/statuses/update.json", "/statuses/upload.json" (multipart "pic"),
    // "/account/update_profile_image.json" and "/friendships/create.json" (form "id").
    static Options netEaseOptions();
    // Plurk: the legs "/OAuth/request_token", "/m/authorize", "/OAuth/access_token", and
    // "/APP/Timeline/uploadPicture" (multipart "image"), "/APP/Timeline/plurkAdd".
    static Options plurkOptions();

    explicit MicroblogTestProvider(Options options);
    MicroblogTestProvider(const MicroblogTestProvider&) = delete;
    MicroblogTestProvider& operator=(const MicroblogTestProvider&) = delete;

    // "http://127.0.0.1:PORT".
    std::string baseUrl() const { return legs_.server().baseUrl(); }
    OAuth1TestProvider& legs() { return legs_; }
    const OAuth1TestProvider::Options& options() const { return legs_.options(); }
    std::pair<std::string, std::string> issueAccessToken() { return legs_.issueAccessToken(); }
    // The reply of a call path (200 with a small JSON status unless set).
    void setReply(const std::string& path, int status, std::string body, std::string contentType = "application/json");

    // The verified calls, in order.
    std::vector<Call> calls() const;

private:
    TestResponse record(const TestRequest& request);

    OAuth1TestProvider legs_;
    mutable std::mutex mutex_;  // guards the two below
    std::map<std::string, TestResponse> replies_;
    std::vector<Call> calls_;
};

}  // namespace tvapp::test
