/*
 * Reads viewer comments from backend dictionaries and sends the comment page request and the
 * comment post. A Comment takes username and content as text, and pubdate through parseWireDate.
 * pageFromReply turns each element of a reply's "list" array into a Comment. loadCommentByMod and
 * postComment start their requests through AsyncLoader, return them, and pass the results to the
 * caller's blocks.
 */
#include "src/app/media/Comment.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Format.h"
#include "src/app/core/AsyncLoader.h"
#include "src/app/core/Endpoints.h"
#include "src/app/core/PosterIdentity.h"
#include "src/app/core/ReplyFields.h"

namespace app::media {

using common::http::HttpFormDataRequest;
using common::http::HttpFormDataRequestRef;
using common::http::HttpRequestRef;
using platform::Value;

namespace {

constexpr const char* kWireLocale = "en_US_POSIX";

}  // namespace

Comment::Comment(const Value& dict) {
    // For anything other than a dictionary, all three fields stay none.
    if (!dict.isDictionary()) return;
    username = core::replyText(dict["username"], core::ReplyTextKinds::TextOnly);
    content = core::replyText(dict["content"], core::ReplyTextKinds::TextOnly);
    // pubdate stays none when the text is missing or does not parse.
    if (auto text = core::replyText(dict["pubdate"], core::ReplyTextKinds::TextOnly)) pubdate = parseWireDate(*text);
}

std::optional<Comment> Comment::from(const Value& dict) {
    // Unlike the constructor, this answers none for a non-dictionary instead of an empty comment.
    if (!dict.isDictionary()) return std::nullopt;
    return Comment(dict);
}

std::optional<double> Comment::parseWireDate(const std::string& text) {
    // The POSIX locale keeps the Gregorian calendar and Western digits for the wire format.
    return platform::DateFormatter(kCommentDateFormat, kWireLocale).parse(text);
}

CommentPage Comment::pageFromReply(const Value& reply) {
    if (!reply.isDictionary()) return std::nullopt;
    const Value list = reply["list"];
    // A missing or non-array "list" gives none, which differs from an empty page for an empty
    // list.
    if (!list.isArray()) return std::nullopt;
    std::vector<CommentRef> page;
    // Non-dictionary entries still become comments with every field none, so the page keeps the
    // list's length.
    for (const Value& item : *list.array()) page.push_back(std::make_shared<Comment>(item));
    return page;
}

HttpRequestRef Comment::loadCommentByMod(const std::string& mod, const std::string& sid, int offset, PageBlock success,
                                         PageFailureBlock failure) {
    // The address is logged ("url:%@") by the loader.
    platform::DictRef params = platform::Dictionary::of({{"offset", offset}, {"mod", mod}, {"sid", sid}});
    return core::AsyncLoader::loadJSONData(
        core::endpoints::comments(), params,
        [success = std::move(success)](const Value& reply) {
            // A null success block is skipped, and the page may be none.
            if (success) success(pageFromReply(reply));
        },
        [failure = std::move(failure)](const platform::ErrorRef&) {
            // The error is dropped, so the failure block gets no arguments.
            if (failure) failure();
        });
}

HttpFormDataRequestRef Comment::postComment(const std::string& text, const std::string& mod, const std::string& sid,
                                            StatusBlock success, FailureBlock failure) {
    const core::PosterIdentity poster = core::PosterIdentity::current();
    const platform::DictRef fields = platform::Dictionary::of(
        {{"sid", sid}, {"content", text}, {"mod", mod}, {"uid", poster.uid}, {"username", poster.username}});
    auto done = [success = std::move(success), failure = std::move(failure)](const core::BackendReply& reply) {
        // A failed reply passes its error to failure. Any other reply gives success a status built
        // from acceptedJson.
        if (reply.failed()) {
            if (failure) failure(reply.failure());
        } else if (success) {
            // A server error page is no reply, whatever its body holds.
            success(core::RequestStatus(reply.acceptedJson()));
        }
    };
    // The started request is cast to the form-data request type that postComment returns.
    return std::static_pointer_cast<HttpFormDataRequest>(
        core::AsyncLoader::start(core::BackendCall::formPost(core::endpoints::comments(), fields), std::move(done)));
}

}  // namespace app::media
