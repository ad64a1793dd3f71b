/*
 * Adapts the microblog sharer to the Tencent service: every request, token legs and posts alike,
 * is a TencentOAuth1MutableURLRequest, and the three OAuth legs are GETs. The authorise leg shows
 * a TencentOAuthView on a page address built from the request token. The request leg adds
 * "oauth_callback", and the access leg adds the verifier taken from the page's query value "v".
 * Posts carry format, client IP and content; a picture post signs these first and then replaces
 * the body with a multipart one. A reply counts as success only when the ticket succeeded and its
 * JSON "ret" is 0.
 */
#include "src/sns/services/tencent/ShareTencentWeibo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <string>
#include <utility>

#include "platform/foundation/Handle.h"
#include "platform/foundation/Log.h"
#include "platform/ui/LocalizedStrings.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/sns/connectorkit/JpegDescent.h"
#include "src/sns/connectorkit/MultipartBodyBuilder.h"
#include "src/sns/services/tencent/TencentOAuth1MutableURLRequest.h"
#include "src/sns/services/tencent/TencentOAuthView.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/lifecycle/SharerTraits.h"
#include "src/sns/sharing/oauth/ParameterAdditions.h"
#include "src/sns/sharing/oauth/StringAdditions.h"

namespace sns::services::tencent {

using platform::Value;
using sharing::oauth::OAuth1RequestParameter;

namespace {

// This interface is used when "tencentWeiboClientInterface" is empty or unset.
constexpr const char* kTencentDefaultInterface = "en0";

using TencentInterfaces = platform::UniqueHandle<ifaddrs, freeifaddrs>;

// The token legs go to the "open" base with these paths, and the posts go to the separate "api"
// base.
constexpr MicroblogKeys kTencentKeys{.consumerKey = "tencentWeiboConsumerKey",
                                     .consumerSecret = "tencentWeiboConsumerSecret",
                                     .callbackURL = "tencentWeiboCallbackUrl",
                                     .legsBase = "tencentWeiboOpenURL",
                                     .apiBase = "tencentWeiboApiURL",
                                     .requestTokenPath = "/cgi-bin/request_token",
                                     .authorizePath = "/cgi-bin/authorize",
                                     .accessTokenPath = "/cgi-bin/access_token"};

}  // namespace

ShareTencentWeibo::ShareTencentWeibo() : MicroblogSharer(kTencentKeys) {}

std::shared_ptr<sharing::SharerClass> ShareTencentWeibo::makeClass() {
    return sharing::DescribedSharerClass<sharing::ShareOAuthSharerClass>::create(
        {.name = "ShareTencentWeibo",
         .localizedTitle = [] { return platform::ui::NSLocalizedString("Share to QQ"); },
         .url = true,
         .text = true,
         .image = true,
         .userInfoDefault = kShareTencentWeiboUserInfo,
         .make = [] { return platform::ui::UIViewController::make<ShareTencentWeibo>(); }});
}

// ---- authorisation ----

std::string ShareTencentWeibo::authorizePageAddress() const {
    // With no request token or no key, the page is still built, with an empty oauth_token.
    const std::string token = requestToken() && requestToken()->key() ? *requestToken()->key() : std::string();
    // For example, an authorise address A and token k give "A?oauth_token=k", with the token
    // URL-encoded; with no authorise URL, the text starts at "?".
    return (authorizeURL() ? authorizeURL()->absoluteString() : std::string()) +
           "?oauth_token=" + sharing::oauth::URLEncodedString(token);
}

void ShareTencentWeibo::tokenAuthorize() {
    auto page = TencentOAuthView::create(authorizePageAddress(), selfAs<ShareTencentWeibo>());
    // The view is given this sharer and is presented by the current share helper.
    sharing::ShareCenter::currentHelper()->showViewController(page);
}

sharing::oauth::OAuth1MutableURLRequestRef ShareTencentWeibo::tokenLegRequest(
    const std::optional<platform::net::Url>& url, sharing::oauth::OAuth1TokenRef token) const {
    auto request = sharing::oauth::OAuth1MutableURLRequest::create<TencentOAuth1MutableURLRequest>(
        url, consumer(), std::move(token), std::nullopt, signatureProvider());
    request->setHTTPMethod("GET");
    return request;
}

void ShareTencentWeibo::tokenRequestModifyRequest(sharing::oauth::OAuth1MutableURLRequest& request) {
    // An unset callback URL is sent as an empty oauth_callback value, not left out.
    const std::string callback = authorizeCallbackURL() ? authorizeCallbackURL()->absoluteString() : std::string();
    sharing::oauth::setParameters(request, {OAuth1RequestParameter("oauth_callback", callback)});
}

void ShareTencentWeibo::tokenAccessModifyRequest(sharing::oauth::OAuth1MutableURLRequest& request) {
    const Value verifier = authorizeResponseQueryVars() ? authorizeResponseQueryVars()->get("v") : Value();
    // A missing or non-string "v" leaves the request with no verifier; the access leg still goes
    // out without it.
    if (!verifier.isString()) {
        platform::log("ShareTencentWeibo: the verifier page named no verifier");
        return;
    }
    sharing::oauth::setParameters(request, {OAuth1RequestParameter("oauth_verifier", verifier.str())});
}

// ---- posting ----

sharing::oauth::OAuth1MutableURLRequestRef ShareTencentWeibo::makeSignedRequest(
    const std::optional<platform::net::Url>& url, const std::optional<std::string>& realm) const {
    return sharing::oauth::OAuth1MutableURLRequest::create<TencentOAuth1MutableURLRequest>(
        url, consumer(), accessToken(), realm, signatureProvider());
}

sharing::oauth::OAuth1MutableURLRequestRef ShareTencentWeibo::postRequest(const char* path) const {
    // All three parameters go into the signed request; a missing status becomes empty content.
    return signedRequest(path,
                         {OAuth1RequestParameter("format", "json"), OAuth1RequestParameter("clientip", getIPAddress()),
                          OAuth1RequestParameter("content", status().value_or(""))});
}

void ShareTencentWeibo::sendStatus() { fetchPost(postRequest("/api/t/add")); }

namespace {
// Main thread only, like the sharer.
ShareTencentWeibo::PictureEncoder& tencentPictureEncoder() {
    // A function-local static that stays empty until a test sets one; an empty function means the
    // platform JPEG path is used.
    static ShareTencentWeibo::PictureEncoder encoder;
    return encoder;
}

std::string tencentPictureJpeg(const platform::ui::UIImageRef& image) {
    const ShareTencentWeibo::PictureEncoder& encoder = tencentPictureEncoder();
    if (!encoder) return jpegWithinLimit(image);
    // The test encoder is wrapped per quality, so jpegWithinLimit runs the same quality descent
    // over its output.
    return jpegWithinLimit([&](double quality) { return encoder(image, quality); });
}
}  // namespace

void ShareTencentWeibo::setPictureEncoderForTesting(PictureEncoder encoder) {
    tencentPictureEncoder() = std::move(encoder);
}

std::string ShareTencentWeibo::pictureBody(const std::string& jpeg, const std::string& status) {
    MultipartBodyBuilder body(kMicroblogBoundary);
    // The picture part uses the name and filename "pic", and the status goes as "content",
    // matching the signed query parameter.
    body.addPart("Content-Disposition: form-data; name=\"pic\"; filename=\"pic\"\r\nContent-Type: image/jpg\r\n", jpeg);
    body.addPart("Content-Disposition: form-data; name=\"content\"\r\n", status);
    return body.finish(MultipartBodyBuilder::Closing::WithDashes);
}

void ShareTencentWeibo::sendImage() {
    auto request = postRequest("/api/t/add_pic");
    // Signed while the body is still the form, so the three parameters are in the query.
    request->prepare();
    // The content type is written out here rather than taken from the builder; it carries the same
    // kMicroblogBoundary that pictureBody uses.
    attachMultipart(*request, std::string("multipart/form-data;  charset=utf-8; boundary=") + kMicroblogBoundary,
                    pictureBody(tencentPictureJpeg(item()->image()), status().value_or("")));
    fetchPost(request);
}

bool ShareTencentWeibo::replySucceeded(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                       const std::string& body) const {
    if (!ticket || !ticket->didSucceed) return false;
    // Invalid JSON or a non-dictionary body has no "ret", so the result is false.
    const Value reply = common::json::deserializing::objectFromJSONString(body);
    const Value ret = reply.isDictionary() ? reply.dict()->get("ret") : Value();
    // Only a numeric "ret" of 0 counts as success; the string "0" fails.
    return ret.isNumber() && ret.intValue() == 0;
}

// ---- the client's address ----

std::string ShareTencentWeibo::getIPAddress() {
    std::string wanted = sharing::settingText("tencentWeiboClientInterface");
    if (wanted.empty()) wanted = kTencentDefaultInterface;
    ifaddrs* list = nullptr;
    // This value is returned unchanged when getifaddrs fails or no IPv4 address matches.
    std::string address = "error";
    if (getifaddrs(&list) == 0) {
        // The handle owns the list, so freeifaddrs runs on every exit from this block.
        const TencentInterfaces owned(list);
        for (const ifaddrs* entry = owned.get(); entry; entry = entry->ifa_next) {
            // Skips entries with no address, a family other than IPv4, no name, or a name other
            // than the wanted one; names must match exactly.
            if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name ||
                entry->ifa_name != wanted)
                continue;
            char text[INET_ADDRSTRLEN] = {};
            const auto* inet = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            // If the interface has several IPv4 addresses, the last one in the list is used; a
            // failed conversion keeps the previous value.
            if (inet_ntop(AF_INET, &inet->sin_addr, text, sizeof text)) address = text;
        }
    }
    platform::logf("ShareTencentWeibo client address: %@", address);
    return address;
}

}  // namespace sns::services::tencent
