#pragma once
// WeiboApi: the microblog module's only data access. Reads come from the station's mirror
// (SnsApiBaseURL) and need no log-in; writes go straight to the provider (SinaApiBaseURL) with
// the access token the engine keeps in the keychain. Every call starts its request through the
// loader and returns it; later exactly one of its two callbacks runs, on the main thread
// (either may be empty).
//
// Reads (GET) go through the shared download cache: a load that fails answers from the stored
// copy, and every reply is kept. Success gets the reply's "users", "statuses" or "comments"
// (absent when the reply is no object or lacks it); the status read gets the whole reply.
// Absent arguments are left out of the query; ids are values, so 64-bit ids go out exact.
//
// Writes are forms, fields in this order: "source" (the application's key), "access_token",
// then the call's own. Success gets the parsed reply whatever the HTTP status: the created
// status or comment, or the provider's error object (absent when the reply is not JSON).
// Without a stored token the write goes out without one and the provider refuses it. A
// provider address that may not carry the token (SinaTransportPolicy: https, or http to this
// machine) fails the write without sending it, and none is returned.
//
// Failures (transport only) log "[DEBUG] fail:%@" with the error, then reach `failure`.
// Main thread only.
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "src/common/http/HttpRequest.h"

namespace app::weibo {

class WeiboApi {
public:
    using ValueBlock = std::function<void(const platform::Value& value)>;
    using FailureBlock = std::function<void(const platform::ErrorRef& error)>;

    // "/mod/sns/friends.php": the station's accounts ({"id", "name"}).
    static common::http::HttpRequestRef loadFriends(ValueBlock success, FailureBlock failure);
    // "/mod/sns/feeds.php": statuses of one account (every account for an absent uid), older
    // than status "mid" maxmid (the newest page when absent).
    static common::http::HttpRequestRef loadFeedsWithUid(const platform::Value& uid, const platform::Value& maxmid,
                                                         ValueBlock success, FailureBlock failure);
    // "/mod/sns/status.php": one status by its "id".
    static common::http::HttpRequestRef loadStatusWithMid(const platform::Value& mid, ValueBlock success,
                                                          FailureBlock failure);
    // "/mod/sns/comments.php": a status's comments, older than comment maxcid when given.
    static common::http::HttpRequestRef loadCommentsWithMid(const platform::Value& mid, const platform::Value& maxcid,
                                                            ValueBlock success, FailureBlock failure);

    // "/2/statuses/update.json": "status".
    static common::http::HttpRequestRef shareToSinaWithContent(const std::string& text, ValueBlock success,
                                                               FailureBlock failure);
    // "/2/statuses/repost.json": "id", "status".
    static common::http::HttpRequestRef forwardToSinaWeibo(const platform::Value& statusId, const std::string& text,
                                                           ValueBlock success, FailureBlock failure);
    // "/2/comments/create.json": "id", "comment".
    static common::http::HttpRequestRef commentToSinaWeibo(const platform::Value& statusId, const std::string& text,
                                                           ValueBlock success, FailureBlock failure);

    // A "created_at" text ("Wed May 01 12:30:00 +0800 2013": pattern "EEE MMM d HH:mm:ss zzzz
    // yyyy", English names whatever the device's locale) as seconds since 1970.
    static std::optional<double> dateOfCreatedAt(const std::string& text);
    // As the screens show it: "yyyy-MM-dd HH:mm" in the device's time zone; "" when unreadable.
    static std::string shownDate(const std::string& createdAt);
};

}  // namespace app::weibo
