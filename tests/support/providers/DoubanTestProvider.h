#pragma once
// A microblog service on 127.0.0.1 speaking OAuth 1.0 where the status sharer expects it: the
// three legs below "/service/auth/" (an OAuth1TestProvider, whose loopback peer and canaries
// this service shares) and "/miniblog/saying", which takes a signed Atom entry (its body
// outside the signature) and records the text of its "content" element as an XML reader reads
// it, so a malformed entry records nothing. What the path answers is set by the test.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/providers/OAuth1TestProvider.h"
#include "tools/httpserver/OAuth1Verifier.h"

namespace tvapp::test {

class DoubanTestProvider {
public:
    DoubanTestProvider();
    DoubanTestProvider(const DoubanTestProvider&) = delete;
    DoubanTestProvider& operator=(const DoubanTestProvider&) = delete;

    // "http://127.0.0.1:PORT".
    std::string baseUrl() const { return legs_.server().baseUrl(); }
    OAuth1TestProvider& legs() { return legs_; }
    const OAuth1TestProvider::Options& options() const { return legs_.options(); }
    // An access token as if a person had authorised (key, secret).
    std::pair<std::string, std::string> issueAccessToken();
    // What a verified status answers (201 with the new entry unless set).
    void setSayingReply(int status, std::string body);

    // The statuses received, as their content elements read.
    std::vector<std::string> statuses() const;
    // The reason of each status request that did not verify.
    std::vector<std::string> refusals() const;

private:
    TestResponse saying(const TestRequest& request);

    OAuth1TestProvider legs_;
    OAuth1Verifier verifier_;   // for the status path; outlives the handler using it
    mutable std::mutex mutex_;  // guards the four below
    int replyStatus_ = 201;
    std::string replyBody_;
    std::vector<std::string> statuses_;
    std::vector<std::string> refusals_;
};

}  // namespace tvapp::test
