#pragma once
// MediaApi: a content module's list calls. A page is fetched with "offset" (the rows already
// held) added to the query; a reply whose "list" is an array refills the group: offset 0
// replaces the group's rows in one transaction, a later page appends after them; then the
// group's freshness time "update_<gid>" is stored (seconds since 1970, as a double).
//
// Query values are escaped once, when the address is built here; the address given is never
// escaped again, so a value that already went through Utils::url reaches the server intact.
// Replies are decoded as UTF-8 from the bytes. A reply without a "list" array (or not JSON)
// stores nothing and gives the success block none. Items that are not objects are skipped.
// Main thread only; the blocks run on the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "src/app/core/AppConf.h"
#include "src/app/media/Media.h"

namespace common::http {
class HttpRequest;
}

namespace app::media {

class MediaApi;
using MediaApiRef = std::shared_ptr<MediaApi>;
using MediaList = std::optional<std::vector<MediaRef>>;

// The key/value cache key of a group's freshness time.
std::string mediaUpdateKey(std::string_view gid);

class MediaApi : public core::AppConf {
public:
    using SuccessBlock = std::function<void(const MediaList& medias)>;
    using FailureBlock = std::function<void(const platform::ErrorRef& error)>;
    using RequestRef = std::shared_ptr<common::http::HttpRequest>;
    // Answers whether the levels were taken (a reply worth keeping for later failed loads).
    using TypesBlock = std::function<bool(const platform::Value& reply)>;

    MediaApi() : core::AppConf(platform::Value()) {}
    // Copies the addresses, texts and colour of the configuration (none: an empty record).
    static MediaApiRef initWithConfig(const core::AppConf* config);
    std::string className() const override { return "MediaApi"; }

    // Starts the request and answers it (null for an address that does not parse).
    RequestRef loadMediasByUrl(const std::string& url, const platform::DictRef& params, int offset,
                               const std::optional<std::string>& gid, SuccessBlock success, FailureBlock failure);
    // The same on listApi / on hotApi with offset 0; null without that address.
    RequestRef loadMediasByParams(const platform::DictRef& params, int offset, const std::optional<std::string>& gid,
                                  SuccessBlock success, FailureBlock failure);
    RequestRef loadHotMediasByParams(const platform::DictRef& params, const std::optional<std::string>& gid,
                                     SuccessBlock success, FailureBlock failure);

    // The type levels at `api` for a type bar, through the download cache (the stored copy
    // answers a failed load; a reply is stored once taken). A failure changes nothing.
    static RequestRef loadTypes(const std::string& api, TypesBlock taken);

    // What a completed page does with its reply: the items, stored under the group when one is
    // given. None when the reply has no "list" array.
    static MediaList storePage(const platform::Value& reply, int offset, const std::optional<std::string>& gid);
};

}  // namespace app::media
