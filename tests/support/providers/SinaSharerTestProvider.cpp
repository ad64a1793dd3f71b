/*
 * Serves the status sharer's call paths on top of an OAuth1TestProvider. Each path is registered
 * with handleSigned, so only verified requests reach record. record parses the body as multipart
 * or as a form, appends a Call under mutex_, and answers either the reply setReply planned for
 * that path or a default.
 */
#include "tests/support/providers/SinaSharerTestProvider.h"

#include "tools/httpserver/MultipartParser.h"
#include "tools/httpserver/OAuth1Verifier.h"

namespace tvapp::test {

namespace {

OAuth1TestProvider::Options sinaLegOptions() {
    OAuth1TestProvider::Options o;
    o.consumerKey = "sina-consumer";
    o.consumerSecret = "sina-consumer-secret-8W";
    o.apiPath = "/oauth/unused";
    return o;
}

// rfind starting at position 0 matches only at the front, so this is a prefix test.
bool sinaStartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

SinaSharerTestProvider::SinaSharerTestProvider(std::string followAccount) : legs_(sinaLegOptions()) {
    // The follow path is built from the account, so "2718281828" gives
    // "/friendships/create/2718281828.json".
    for (const std::string& path : {std::string("/statuses/update.json"), std::string("/statuses/upload.json"),
                                   std::string("/account/update_profile_image.json"),
                                   "/friendships/create/" + followAccount + ".json"})
        legs_.handleSigned(path, [this](const TestRequest& request) { return record(request); });
}

void SinaSharerTestProvider::setReply(const std::string& path, int status, std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[path] = {status, std::move(body)};
}

std::vector<SinaSharerTestProvider::Call> SinaSharerTestProvider::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

TestResponse SinaSharerTestProvider::record(const TestRequest& request) {
    // A non-POST answers 405 and is not recorded.
    if (request.method != "POST") return TestResponse::text(R"({"error":"POST only"})", 405, "application/json");
    Call call{request.path(), request.header("Content-Type").value_or(""), {}, {}, {}};
    if (sinaStartsWith(call.contentType, "multipart/form-data")) {
        const auto parts = parseMultipart(request.body, multipartBoundaryOf(call.contentType), MultipartReading::Strict);
        // A body that fails the strict multipart reading answers 400 and is not recorded.
        if (!parts) return TestResponse::text(R"({"error":"bad multipart body"})", 400, "application/json");
        for (const MultipartPart& part : *parts) {
            call.partNames.push_back(part.name);
            // A repeated part name appears twice in partNames, but only its last header text and
            // content stay in the maps.
            call.partHeaders[part.name] = part.headerText;
            call.fields[part.name] = part.content;
        }
    } else if (const auto form = OAuth1Verifier::formPairs(request.body)) {
        call.fields.insert(form->begin(), form->end());
    }
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
    const auto planned = replies_.find(call.path);
    if (planned == replies_.end()) return TestResponse::text(R"({"id":1})", 200, "application/json");
    return TestResponse::text(planned->second.second, planned->second.first, "application/json");
}

}  // namespace tvapp::test
