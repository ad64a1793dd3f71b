#pragma once
// The parameter objects of the Renren methods this client knows: each fixes its method name,
// adds its own fields to the wire dictionary (a field only when present and not empty, unless
// noted) and maps the answer into typed items. An answer of the other shape gives no root; a
// dictionary with "error_code" gives the service's REST error.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIImage.h"
#include "src/sns/clients/renren/RenrenRequestParam.h"

namespace sns::clients::renren {

// Shared mapping of the REST classes.
class RenrenRestParam : public RenrenRequestParam {
public:
    RenrenResponseRef requestResultToResponse(const platform::Value& answer) const override;

protected:
    enum class Shape { List, Dictionary };
    virtual Shape answerShape() const = 0;
    // The root for an answer of the expected shape.
    virtual platform::Value mapAnswer(const platform::Value& answer) const = 0;
};

// "users.getInfo": "fields", "uids"; a list of RenrenUserResponseItem.
class RenrenUserInfoRequestParam : public RenrenRestParam {
public:
    RenrenUserInfoRequestParam() { method = "users.getInfo"; }
    void addParamToDictionary(platform::Dictionary& params) const override;
    std::string fields, userIDs;

protected:
    Shape answerShape() const override { return Shape::List; }
    platform::Value mapAnswer(const platform::Value& answer) const override;
};

// "photos.upload": the picture as "upload" (which makes the body multipart), "caption", "aid",
// "place_id"; a RenrenPublishPhotoResponseItem.
class RenrenPublishPhotoRequestParam : public RenrenRestParam {
public:
    RenrenPublishPhotoRequestParam() { method = "photos.upload"; }
    void addParamToDictionary(platform::Dictionary& params) const override;
    platform::ui::UIImageRef imageFile;
    std::string caption, albumID, placeID;

protected:
    Shape answerShape() const override { return Shape::Dictionary; }
    platform::Value mapAnswer(const platform::Value& answer) const override;
};

// "photos.getAlbums": "page" and "count" each only from 1 up, "aids", "uid" (also empty);
// a list of RenrenAlbumResponseItem.
class RenrenAlbumsInfoRequestParam : public RenrenRestParam {
public:
    RenrenAlbumsInfoRequestParam() { method = "photos.getAlbums"; }
    void addParamToDictionary(platform::Dictionary& params) const override;
    std::string page = "1", count = "10", albumIDs;
    std::optional<std::string> userID;

protected:
    Shape answerShape() const override { return Shape::List; }
    platform::Value mapAnswer(const platform::Value& answer) const override;
};

// "photos.createAlbum": "name", "location", "description", "visible", "password";
// a RenrenCreateAlbumResponseItem.
class RenrenCreateAlbumRequestParam : public RenrenRestParam {
public:
    RenrenCreateAlbumRequestParam() { method = "photos.createAlbum"; }
    void addParamToDictionary(platform::Dictionary& params) const override;
    std::string name, location, description, visible, password;

protected:
    Shape answerShape() const override { return Shape::Dictionary; }
    platform::Value mapAnswer(const platform::Value& answer) const override;
};

// "friends.get": "count", "page"; the list of friend ids as it came.
class RenrenGetFriendsRequestParam : public RenrenRestParam {
public:
    RenrenGetFriendsRequestParam() { method = "friends.get"; }
    void addParamToDictionary(platform::Dictionary& params) const override;
    std::string page = "1", count = "10";

protected:
    Shape answerShape() const override { return Shape::List; }
    platform::Value mapAnswer(const platform::Value& answer) const override { return answer; }
};

// "friends.getFriends": "count", "page", "fields"; a list of RenrenFriendResponseItem.
class RenrenGetFriendsInfoRequestParam : public RenrenRestParam {
public:
    RenrenGetFriendsInfoRequestParam() { method = "friends.getFriends"; }
    void addParamToDictionary(platform::Dictionary& params) const override;
    std::string page = "1", count = "10", fields;

protected:
    Shape answerShape() const override { return Shape::List; }
    platform::Value mapAnswer(const platform::Value& answer) const override;
};

// The OAuth password grant: "username", "password", "grant_type", "client_id",
// "client_secret" in this order ending at the first absent one, and "scope"; no REST fields.
// The answer dictionary is the root; one with "error" the OAuth error.
class RenrenPasswordFlowRequestParam : public RenrenRequestParam {
public:
    // The client secret from the configuration ("renrenConsumerSecret").
    RenrenPasswordFlowRequestParam();
    platform::DictRef requestParamToDictionary() const override;
    RenrenResponseRef requestResultToResponse(const platform::Value& answer) const override;
    bool isPasswordGrant() const override { return true; }
    std::optional<std::string> userName, passWord, grantType = "password", secretKey, scope;
};

}  // namespace sns::clients::renren
