#include "tests/support/providers/DoubanTestProvider.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/XmlReader.h"

namespace tvapp::test {

namespace {

OAuth1TestProvider::Options doubanLegOptions() {
    OAuth1TestProvider::Options o;
    o.consumerKey = "douban-consumer";
    o.consumerSecret = "douban-consumer-secret-4K";
    o.requestPath = "/service/auth/request_token";
    o.authorizePath = "/service/auth/authorize";
    o.accessPath = "/service/auth/access_token";
    o.apiPath = "/service/unused";
    return o;
}

OAuth1Verifier::Options doubanVerifierOptions(const OAuth1TestProvider::Options& legs) {
    OAuth1Verifier::Options o;
    o.consumers = {{legs.consumerKey, legs.consumerSecret}};
    // The verifier reads time from the platform clock, so timestamps are judged against a
    // VirtualClock when a test installs one.
    o.now = [] { return static_cast<long long>(platform::Clock::now()); };
    return o;
}

// The text of the entry's "content" element, CDATA sections joined; nullopt when the entry is
// not well-formed.
class DoubanContentReader final : public platform::XmlReaderDelegate {
public:
    // Every start tag sets or clears the flag. Text inside an element nested within content is
    // therefore not collected, and neither is content's text after that nested element closes,
    // since didEndElement clears the flag.
    void didStartElement(const std::string& name, const platform::DictRef&) override { inContent_ = name == "content"; }
    void foundCharacters(std::string_view text) override {
        if (inContent_) text_ += text;
    }
    // CDATA bytes are appended as they are, joined with any surrounding character text.
    void foundCDATA(std::string_view bytes) override {
        if (inContent_) text_ += bytes;
    }
    void didEndElement(const std::string&) override { inContent_ = false; }
    const std::string& text() const { return text_; }

private:
    bool inContent_ = false;
    std::string text_;
};

}  // namespace

// legs_ is declared before verifier_, so its options exist when the verifier is built from them.
// The handler is added last, once every member it uses is set.
DoubanTestProvider::DoubanTestProvider()
    : legs_(doubanLegOptions()),
      verifier_(doubanVerifierOptions(legs_.options())),
      replyBody_(R"(<?xml version="1.0" encoding="UTF-8"?><entry><id>1</id></entry>)") {
    legs_.peer().handle("", "", "/miniblog/saying", [this](const TestRequest& request) { return saying(request); });
}

std::pair<std::string, std::string> DoubanTestProvider::issueAccessToken() {
    auto token = legs_.issueAccessToken();
    // Registering the pair lets the verifier recognise requests signed with it; a token issued
    // straight through legs() is not registered here.
    verifier_.addToken(token.first, token.second);
    return token;
}

void DoubanTestProvider::setSayingReply(int status, std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    replyStatus_ = status;
    replyBody_ = std::move(body);
}

std::vector<std::string> DoubanTestProvider::statuses() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return statuses_;
}

std::vector<std::string> DoubanTestProvider::refusals() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refusals_;
}

TestResponse DoubanTestProvider::saying(const TestRequest& request) {
    // Verification runs before the lock is taken; a refusal is recorded and answered with 401,
    // with the reason as the body.
    const auto refusal = verifier_.verify(request);
    std::lock_guard<std::mutex> lock(mutex_);
    if (refusal) {
        refusals_.push_back(*refusal);
        return TestResponse::text(*refusal, 401);
    }
    DoubanContentReader content;
    platform::XmlReader reader(request.body);
    // The content type must match exactly, so a value with parameters is refused. parse runs only
    // when the method and type pass, and a failing parse records nothing.
    if (request.method != "POST" || request.header("Content-Type").value_or("") != "application/atom+xml" ||
        !reader.parse(content)) {
        refusals_.push_back("not an Atom entry");
        return TestResponse::text(R"({"error":"bad entry"})", 400, "application/json");
    }
    // Text is recorded only after the whole entry has parsed; the answer is what setSayingReply
    // set, 201 and a minimal entry by default.
    statuses_.push_back(content.text());
    return TestResponse::text(replyBody_, replyStatus_, "application/atom+xml");
}

}  // namespace tvapp::test
