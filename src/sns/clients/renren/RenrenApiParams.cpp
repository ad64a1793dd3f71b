/*
 * Builds the wire fields and maps the answers of the Renren method parameter objects. Each REST
 * class adds its fields through two helpers: one drops empty text, the other drops page or count
 * values below 1. Each REST class turns an answer into a response through the shared
 * RenrenRestParam mapping, which checks for a REST error first, then the expected shape, and only
 * then calls the class's own mapAnswer. The password grant class skips all of this: it builds its
 * own dictionary and reads OAuth errors instead.
 */
#include "src/sns/clients/renren/RenrenApiParams.h"

#include <cstdlib>

#include "src/sns/clients/renren/RenrenError.h"
#include "src/sns/clients/renren/RenrenResponseItems.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"

namespace sns::clients::renren {

using platform::Value;

namespace {

// Empty text is left out entirely, so the service sees the field as absent rather than blank.
void renrenParamAdd(platform::Dictionary& params, const char* key, const std::string& value) {
    if (!value.empty()) params.set(key, value);
}

// Page and count go only from 1 up.
void renrenParamAddCounting(platform::Dictionary& params, const char* key, const std::string& value) {
    // atol reads only the leading digits, so "0", "", "-3" or "abc" all give a value below 1 and
    // the field is dropped; "2x" reads as 2 and is sent as written.
    if (std::atol(value.c_str()) >= 1) params.set(key, value);
}

}  // namespace

// The error check comes first, so an error dictionary is never mapped as a Dictionary-shaped
// result. A list answer to a Dictionary-shaped call, or the reverse, gives a response with a nil
// root rather than an error.
RenrenResponseRef RenrenRestParam::requestResultToResponse(const Value& answer) const {
    if (answer.isDictionary() && answer.dict()->has("error_code"))
        return RenrenResponse::responseWithError(RenrenError::errorWithRestInfo(answer.dict()));
    const bool expected = answerShape() == Shape::List ? answer.isArray() : answer.isDictionary();
    return RenrenResponse::responseWithRootObject(expected ? mapAnswer(answer) : Value());
}

void RenrenUserInfoRequestParam::addParamToDictionary(platform::Dictionary& params) const {
    renrenParamAdd(params, "fields", fields);
    renrenParamAdd(params, "uids", userIDs);
}

Value RenrenUserInfoRequestParam::mapAnswer(const Value& answer) const {
    return Value(RenrenResponseItem::itemsFromArray<RenrenUserResponseItem>(answer));
}

void RenrenPublishPhotoRequestParam::addParamToDictionary(platform::Dictionary& params) const {
    // The image goes in as a value, not text; with no image there is no "upload" field at all.
    if (imageFile) params.set("upload", Value(imageFile));
    renrenParamAdd(params, "caption", caption);
    renrenParamAdd(params, "aid", albumID);
    renrenParamAdd(params, "place_id", placeID);
}

Value RenrenPublishPhotoRequestParam::mapAnswer(const Value& answer) const {
    return Value(std::make_shared<RenrenPublishPhotoResponseItem>(answer.dict()));
}

void RenrenAlbumsInfoRequestParam::addParamToDictionary(platform::Dictionary& params) const {
    renrenParamAddCounting(params, "page", page);
    renrenParamAddCounting(params, "count", count);
    renrenParamAdd(params, "aids", albumIDs);
    // "uid" is sent whenever userID holds a value, even an empty string, unlike the fields added
    // through the helpers.
    if (userID) params.set("uid", *userID);
}

Value RenrenAlbumsInfoRequestParam::mapAnswer(const Value& answer) const {
    return Value(RenrenResponseItem::itemsFromArray<RenrenAlbumResponseItem>(answer));
}

void RenrenCreateAlbumRequestParam::addParamToDictionary(platform::Dictionary& params) const {
    renrenParamAdd(params, "name", name);
    renrenParamAdd(params, "location", location);
    renrenParamAdd(params, "description", description);
    renrenParamAdd(params, "visible", visible);
    renrenParamAdd(params, "password", password);
}

Value RenrenCreateAlbumRequestParam::mapAnswer(const Value& answer) const {
    return Value(std::make_shared<RenrenCreateAlbumResponseItem>(answer.dict()));
}

// Unlike the albums call, page and count here go through the plain helper, so "0" is sent as it
// is; only empty strings are left out.
void RenrenGetFriendsRequestParam::addParamToDictionary(platform::Dictionary& params) const {
    renrenParamAdd(params, "count", count);
    renrenParamAdd(params, "page", page);
}

void RenrenGetFriendsInfoRequestParam::addParamToDictionary(platform::Dictionary& params) const {
    renrenParamAdd(params, "count", count);
    renrenParamAdd(params, "page", page);
    renrenParamAdd(params, "fields", fields);
}

Value RenrenGetFriendsInfoRequestParam::mapAnswer(const Value& answer) const {
    return Value(RenrenResponseItem::itemsFromArray<RenrenFriendResponseItem>(answer));
}

// Resets method, format, apiVersion and xn_ss so this object carries none of them. The secret
// stays unset when the configuration holds no string.
RenrenPasswordFlowRequestParam::RenrenPasswordFlowRequestParam() {
    method.reset();
    format.reset();
    apiVersion.reset();
    xn_ss.reset();
    const Value secret = sharing::setting("renrenConsumerSecret");
    if (secret.isString()) secretKey = secret.str();
}

platform::DictRef RenrenPasswordFlowRequestParam::requestParamToDictionary() const {
    auto params = platform::Dictionary::make();
    const std::pair<const char*, const std::optional<std::string>*> list[] = {
        {"username", &userName}, {"password", &passWord},       {"grant_type", &grantType},
        {"client_id", &apiKey},  {"client_secret", &secretKey},
    };
    // The loop stops at the first absent value rather than skipping it: with passWord unset, only
    // "username" is sent, even if client_id is present. An empty string counts as present and is
    // sent.
    for (const auto& [key, value] : list) {
        if (!*value) break;
        params->set(key, **value);
    }
    // Scope is handled after the loop, so it is sent even when the loop stopped early; an empty
    // scope is left out.
    if (scope && !scope->empty()) params->set("scope", *scope);
    return params;
}

RenrenResponseRef RenrenPasswordFlowRequestParam::requestResultToResponse(const Value& answer) const {
    // OAuth errors use the "error" key, unlike the REST "error_code"; any non-dictionary answer
    // gives a nil root.
    if (answer.isDictionary() && answer.dict()->has("error"))
        return RenrenResponse::responseWithError(RenrenError::errorWithOAuthResult(answer.dict()));
    return RenrenResponse::responseWithRootObject(answer.isDictionary() ? answer : Value());
}

}  // namespace sns::clients::renren
