/*
 * Builds a microblog service's test double on top of an OAuth1TestProvider. The provider serves
 * the token legs, and each of the service's call paths is routed behind its verifier to record.
 * record captures what a verified call carried and answers with the reply the test set for that
 * path. The default answer is a small JSON id. calls_ and replies_ are shared between request
 * threads and the test, and mutex_ guards both.
 */
#include "tests/support/providers/MicroblogTestProvider.h"

#include "tools/httpserver/MultipartParser.h"
#include "tools/httpserver/OAuth1Verifier.h"

namespace tvapp::test {

MicroblogTestProvider::Options MicroblogTestProvider::sinaOptions(const std::string& followAccount) {
    Options o;
    o.legs.consumerKey = "sina-consumer";
    o.legs.consumerSecret = "sina-consumer-secret-8W";
    // Moves the generic API leg to a path no client calls, so only the service's own call paths
    // record. The request and access legs keep the provider's default paths.
    o.legs.apiPath = "/oauth/unused";
    o.callPaths = {"/statuses/update.json", "/statuses/upload.json", "/account/update_profile_image.json",
                   "/friendships/create/" + followAccount + ".json"};
    return o;
}

MicroblogTestProvider::Options MicroblogTestProvider::netEaseOptions() {
    Options o;
    o.legs.consumerKey = "netease-consumer";
    o.legs.consumerSecret = "netease-consumer-secret-2J";
    o.legs.authorizePath = "/oauth/authenticate";
    o.legs.apiPath = "/oauth/unused";
    o.callPaths = {"/statuses/update.json", "/statuses/upload.json", "/account/update_profile_image.json",
                   "/friendships/create.json"};
    return o;
}

MicroblogTestProvider::Options MicroblogTestProvider::plurkOptions() {
    Options o;
    o.legs.consumerKey = "plurk-consumer";
    o.legs.consumerSecret = "plurk-consumer-secret-6V";
    o.legs.requestPath = "/OAuth/request_token";
    o.legs.authorizePath = "/m/authorize";
    o.legs.accessPath = "/OAuth/access_token";
    o.legs.apiPath = "/OAuth/unused";
    o.callPaths = {"/APP/Timeline/uploadPicture", "/APP/Timeline/plurkAdd"};
    return o;
}

MicroblogTestProvider::MicroblogTestProvider(Options options) : legs_(std::move(options.legs)) {
    for (const std::string& path : options.callPaths)
        legs_.handleSigned(path, [this](const TestRequest& request) { return record(request); });
}

void MicroblogTestProvider::setReply(const std::string& path, int status, std::string body, std::string contentType) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A later reply for the same path replaces the earlier one.
    replies_[path] = TestResponse::text(std::move(body), status, std::move(contentType));
}

std::vector<MicroblogTestProvider::Call> MicroblogTestProvider::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

TestResponse MicroblogTestProvider::record(const TestRequest& request) {
    Call call{request.method, request.path(), request.header("Content-Type").value_or(""), {}, {}, {}, request.body};
    if (call.contentType.rfind("multipart/form-data", 0) == 0) {
        // Strict reading rejects a malformed body. The call is then answered 400 and not recorded.
        const auto parts =
            parseMultipart(request.body, multipartBoundaryOf(call.contentType), MultipartReading::Strict);
        if (!parts) return TestResponse::text(R"({"error":"bad multipart body"})", 400, "application/json");
        for (const MultipartPart& part : *parts) {
            // partNames keeps every part in order, duplicates included. In the maps, a later part
            // with the same name overwrites an earlier one.
            call.partNames.push_back(part.name);
            call.partHeaders[part.name] = part.headerText;
            call.fields[part.name] = part.content;
        }
    } else if (const auto form = OAuth1Verifier::formPairs(request.body)) {
        call.fields.insert(form->begin(), form->end());
    }
    // The lock is taken only after parsing, so parsing runs outside it.
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
    const auto planned = replies_.find(call.path);
    return planned == replies_.end() ? TestResponse::text(R"({"id":1})", 200, "application/json") : planned->second;
}

}  // namespace tvapp::test
