/*
 * Runs a MicroblogTestProvider with fixed consumer credentials and four call paths, plus an image
 * host whose one upload route checks OAuth Echo against that provider's legs. upload collects the
 * first failing reason from the provider header, the echoed signature and the multipart body.
 * Then, under mutex_, it either records the reason and answers a 401 XML error, or records the
 * "message" part and answers the reply setUploadReply last set.
 */
#include "tests/support/providers/TwitterTestProvider.h"

#include "tools/httpserver/MultipartParser.h"

namespace tvapp::test {

namespace {

MicroblogTestProvider::Options twitterOptions(const std::string& followAccount) {
    MicroblogTestProvider::Options o;
    o.legs.consumerKey = "twitter-consumer";
    o.legs.consumerSecret = "twitter-consumer-secret-3R";
    o.legs.apiPath = "/oauth/unused";
    // The follow path comes from the account, so "tvapp_demo" gives
    // "/1/friendships/create/tvapp_demo.json".
    o.callPaths = {"/1/statuses/update.json", "/1/account/verify_credentials.json",
                   "/1/account/update_profile_image.json", "/1/friendships/create/" + followAccount + ".json"};
    return o;
}

}  // namespace

TwitterTestProvider::TwitterTestProvider(const std::string& followAccount) : api_(twitterOptions(followAccount)) {
    imageHost_.handle("POST", "", "/api/2/upload.xml", [this](const TestRequest& request) { return upload(request); });
}

void TwitterTestProvider::setUploadReply(int status, std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    uploadStatus_ = status;
    uploadBody_ = std::move(body);
}

std::vector<std::string> TwitterTestProvider::uploads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return uploads_;
}

std::vector<std::string> TwitterTestProvider::refusals() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refusals_;
}

TestResponse TwitterTestProvider::upload(const TestRequest& request) {
    std::optional<std::string> refusal;
    const std::string provider = request.header("X-Auth-Service-Provider").value_or("");
    if (provider != verifyCredentialsUrl()) refusal = "X-Auth-Service-Provider is not the verify-credentials address";
    // The Echo: the service's own check of a GET of the provider address with that header.
    const TestRequest echo{
        "GET",      provider,
        "HTTP/1.1", {{"Authorization", request.header("X-Verify-Credentials-Authorization").value_or("")}},
        "",         0,
        0};
    // Each check runs only while no reason is set, so the first failure is the one reported.
    if (!refusal) refusal = api_.legs().verify(echo);
    std::string message;
    if (!refusal) {
        const std::string type = request.header("Content-Type").value_or("");
        const auto parts = parseMultipart(request.body, multipartBoundaryOf(type), MultipartReading::Strict);
        bool media = false;
        // An unreadable multipart body loops over no parts and so ends as "no media part". media
        // needs a "media" part with content, and message keeps the last "message" part.
        for (const MultipartPart& part : parts ? *parts : std::vector<MultipartPart>()) {
            media = media || (part.name == "media" && !part.content.empty());
            if (part.name == "message") message = part.content;
        }
        if (!media) refusal = "no media part";
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (refusal) {
        refusals_.push_back(*refusal);
        return TestResponse::text(
            "<?xml version=\"1.0\"?><errors><error code=\"401\">" + *refusal + "</error></errors>", 401,
            "application/xml");
    }
    // An upload without a "message" part is recorded as an empty string.
    uploads_.push_back(message);
    return TestResponse::text(uploadBody_, uploadStatus_, "application/xml");
}

}  // namespace tvapp::test
