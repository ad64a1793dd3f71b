#include "src/app/media/Comment.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Format.h"
#include "src/app/core/AsyncLoader.h"
#include "src/app/core/BackendSettings.h"
#include "src/app/core/PosterIdentity.h"

namespace app::media {

using common::http::HttpFormDataRequest;
using common::http::HttpFormDataRequestRef;
using common::http::HttpRequest;
using common::http::HttpRequestRef;
using platform::Value;

namespace {

constexpr const char* kWireLocale = "en_US_POSIX";

std::optional<std::string> textOf(const Value& v) {
    if (v.isString()) return v.str();
    return std::nullopt;
}

bool isHttpSuccess(int status) { return status >= 200 && status <= 299; }

}  // namespace

Comment::Comment(const Value& dict) {
    if (!dict.isDictionary()) return;
    username = textOf(dict["username"]);
    content = textOf(dict["content"]);
    if (auto text = textOf(dict["pubdate"])) pubdate = parseWireDate(*text);
}

std::optional<double> Comment::parseWireDate(const std::string& text) {
    // The POSIX locale keeps the Gregorian calendar and Western digits for the wire format.
    return platform::DateFormatter(kCommentDateFormat, kWireLocale).parse(text);
}

CommentPage Comment::pageFromReply(const Value& reply) {
    if (!reply.isDictionary()) return std::nullopt;
    const Value list = reply["list"];
    if (!list.isArray()) return std::nullopt;
    std::vector<CommentRef> page;
    for (const Value& item : *list.array()) page.push_back(std::make_shared<Comment>(item));
    return page;
}

HttpRequestRef Comment::loadCommentByMod(const std::string& mod, const std::string& sid, int offset, PageBlock success,
                                         PageFailureBlock failure) {
    // The address is logged ("url:%@") by the loader.
    platform::DictRef params = platform::Dictionary::of({{"offset", offset}, {"mod", mod}, {"sid", sid}});
    return core::AsyncLoader::loadJSONData(
        platform::fmt(kCommentPathFormat, core::ApiBaseURL()), params,
        [success = std::move(success)](const Value& reply) {
            if (success) success(pageFromReply(reply));
        },
        [failure = std::move(failure)](const platform::ErrorRef&) {
            if (failure) failure();
        });
}

HttpFormDataRequestRef Comment::postComment(const std::string& text, const std::string& mod, const std::string& sid,
                                            StatusBlock success, FailureBlock failure) {
    const core::PosterIdentity poster = core::PosterIdentity::current();
    HttpFormDataRequestRef request = HttpFormDataRequest::requestWithURL(
        platform::net::Url::parse(platform::fmt(kCommentPathFormat, core::ApiBaseURL())));
    request->addPostValue(sid, "sid");
    request->addPostValue(text, "content");
    request->addPostValue(mod, "mod");
    request->addPostValue(poster.uid, "uid");
    request->addPostValue(poster.username, "username");
    std::weak_ptr<HttpRequest> weak = request;
    request->setCompletionBlock([weak, success = std::move(success)] {
        auto r = weak.lock();
        if (!r || !success) return;
        // A server error page is no reply, whatever its body holds.
        const Value reply = isHttpSuccess(r->responseStatusCode()) ? core::AsyncLoader::jsonFromResponse(*r) : Value();
        success(core::RequestStatus(reply));
    });
    request->setFailedBlock([weak, failure = std::move(failure)] {
        auto r = weak.lock();
        if (r && failure) failure(r->error());
    });
    request->startAsynchronous();
    return request;
}

}  // namespace app::media
