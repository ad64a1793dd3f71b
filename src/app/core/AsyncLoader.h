#pragma once
// AsyncLoader: the one way from the application to the backend. Every request the application
// sends is built here, from a BackendCall (method, body, header fields, cache use, time-outs,
// queue), and every reply is read through a BackendReply (the 2xx check, JSON from the bytes,
// the error of an unusable reply).
//
// The generic calls below each make a request, set its completion and failure blocks, start it
// asynchronously and return it; blocks run on the main thread and an empty block is simply not
// called. JSON replies are decoded from the body bytes as UTF-8 (converted first when the
// reply names another charset); a body that is not JSON reaches the success block as absent.
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "src/app/core/BackendCall.h"
#include "src/common/http/HttpFormDataRequest.h"
#include "src/common/http/HttpRequest.h"

namespace app::core {

// Domain of the errors feedback() reports when the backend did not take the text.
inline constexpr const char* kFeedbackErrorDomain = "FeedbackErrorDomain";

class AsyncLoader {
public:
    using JsonBlock = std::function<void(const platform::Value& json)>;
    // Answers whether the caller took the reply (a configuration it could use).
    using TakeBlock = std::function<bool(const platform::Value& json)>;
    using StringBlock = std::function<void(const std::optional<std::string>& text)>;
    using FailureBlock = std::function<void(const platform::ErrorRef& error)>;
    // A finished call, a failed load too (reply.failure()).
    using ReplyBlock = std::function<void(const BackendReply& reply)>;

    // The request for the call with its blocks set, not started (for a caller that hands it
    // to a queue of its own later). `done` runs on the main thread once the request ends,
    // while the request is still there.
    static common::http::HttpRequestRef prepare(const BackendCall& call, ReplyBlock done);
    // prepare, then started: on the call's queue, else asynchronously on the shared one.
    static common::http::HttpRequestRef start(const BackendCall& call, ReplyBlock done);
    // Runs the call on this thread (the caller waits, bounded by the call's time-outs).
    static BackendReply run(const BackendCall& call);
    // The "cache-image" protocol's picture load, not started: a GET of `url` through the shared
    // download cache that prefers a stored copy, keeps what it loads (permanently, in the
    // cache's own file) and reports to `delegate` as it goes.
    static common::http::HttpRequestRef prepareCachedPicture(const platform::net::Url& url,
                                                             const platform::ObjectRef& delegate);

    // GET of the address as given, through the shared download cache: when the load fails the
    // stored copy answers (fall back to cache on failure, permanent store). A reply is stored
    // for that only once `success` took it, so one bad reply (a portal's page, a cut body) never
    // replaces the last good copy. `param` is unused.
    static common::http::HttpRequestRef loadConfig(const std::string& url, const platform::DictRef& param,
                                                   TakeBlock success, FailureBlock failure);
    // GET of Utils::url(url, param), no cache.
    static common::http::HttpRequestRef loadJSONData(const std::string& url, const platform::DictRef& param,
                                                     JsonBlock success, FailureBlock failure);
    // GET of the address as given; through the cache as loadConfig when `cached`. Success gets
    // the response text, or the body bytes. `param` is unused.
    static common::http::HttpRequestRef loadDataString(const std::string& url, const platform::DictRef& param,
                                                       bool cached, StringBlock success, FailureBlock failure);
    static common::http::HttpRequestRef loadData(const std::string& url, const platform::DictRef& param, bool cached,
                                                 StringBlock success, FailureBlock failure);
    // Form POST of every pair of `param` to the address as given.
    static common::http::HttpFormDataRequestRef post(const std::string& url, const platform::DictRef& param,
                                                     JsonBlock success, FailureBlock failure);
    // Posts the text as feedback ("content", "domain", "mod" = "feedback", "sid", "uid",
    // "username") to ApiBaseURL "/mod/comment/?". Success only when the backend took it: an
    // HTTP status outside 200-299 or a StatusReply whose "status" is not 1 goes to failure.
    static common::http::HttpFormDataRequestRef feedback(const std::string& text, JsonBlock success,
                                                         FailureBlock failure);

    // The reply's JSON, decoded from its bytes as described above; absent when not JSON.
    static platform::Value jsonFromResponse(const common::http::HttpRequest& request);
};

}  // namespace app::core
