#pragma once
// Comment: one viewer comment on a record, and the backend's comment endpoint.
//
// A page is asked for with GET ApiBaseURL "/mod/comment" and the query "offset", "mod", "sid";
// its reply is a ListReply of {"username", "content", "pubdate"} objects. A comment is posted
// with a form POST to ApiBaseURL "/mod/comment/" carrying "sid", "content", "mod", "uid",
// "username" (the poster, PosterIdentity), and answered with a StatusReply.
//
// Wire dates ("yyyy-MM-dd HH:mm:ss Z") are read in the POSIX locale with the Gregorian
// calendar, whatever the device's settings. Blocks run on the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "src/app/core/RequestStatus.h"
#include "src/common/http/HttpFormDataRequest.h"
#include "src/common/http/HttpRequest.h"

namespace app::media {

class Comment;
using CommentRef = std::shared_ptr<Comment>;
// One page of comments in reply order; none for a reply without a readable "list".
using CommentPage = std::optional<std::vector<CommentRef>>;

inline constexpr const char* kCommentDateFormat = "yyyy-MM-dd HH:mm:ss Z";

class Comment {
public:
    using PageBlock = std::function<void(const CommentPage& page)>;
    // A failed page request; the Part hands the block nothing.
    using PageFailureBlock = std::function<void()>;
    using StatusBlock = std::function<void(const core::RequestStatus& status)>;
    using FailureBlock = std::function<void(const platform::ErrorRef& error)>;

    Comment() = default;
    // initWithDictionary: null and missing read as none; an unreadable date as none.
    explicit Comment(const platform::Value& dict);
    // The typed read of a reply entry: none for anything but a dictionary.
    static std::optional<Comment> from(const platform::Value& dict);

    std::optional<std::string> username;
    std::optional<std::string> content;
    std::optional<double> pubdate;  // seconds since 1970

    // One page from `offset`; success gets the page (or none), failure nothing.
    static common::http::HttpRequestRef loadCommentByMod(const std::string& mod, const std::string& sid, int offset,
                                                         PageBlock success, PageFailureBlock failure);
    // Posts the text; success gets the reply's status (a reply that is not JSON, or an HTTP status
    // outside 200-299, gives a status that is no success), failure the request's error.
    static common::http::HttpFormDataRequestRef postComment(const std::string& text, const std::string& mod,
                                                            const std::string& sid, StatusBlock success,
                                                            FailureBlock failure);

    // The comments of a ListReply, or none when it has no "list" array.
    static CommentPage pageFromReply(const platform::Value& reply);
    // A wire date, or none.
    static std::optional<double> parseWireDate(const std::string& text);
};

}  // namespace app::media
