/*
 * Turns a module's configuration into a MediaApi and runs its paged list loads through
 * AsyncLoader. Each load sends the query with the page offset set on it. When the reply arrives,
 * storePage picks out its object items and builds Media values from them. When a group id is
 * given, storePage also writes the items to the table and stamps the group's freshness time, all
 * before the success block sees the list. The list and hot calls differ only in which configured
 * address they use and whether the offset is fixed at 0.
 */
#include "src/app/media/MediaApi.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "src/app/core/AsyncLoader.h"
#include "src/app/core/DBCache.h"
#include "src/common/http/HttpRequest.h"

namespace app::media {

using platform::Value;

namespace {

// The reply's items that are objects, as an array the store takes.
platform::ArrayRef mediaApiItems(const Value& reply) {
    // A reply that is not an object, or whose "list" is missing or not an array, gives null, so
    // storePage answers none instead of an empty page.
    if (!reply.isDictionary()) return nullptr;
    const Value list = reply["list"];
    if (!list.isArray()) return nullptr;
    // A new array is built so that non-object elements can be dropped; an empty "list" array still
    // gives a non-null, empty array, which counts as a page.
    platform::ArrayRef items = platform::Array::make();
    for (const Value& item : *list.array()) {
        if (item.isDictionary()) items->add(item);
        else platform::logf("[MediaApi] skipped a list element that is not an object: %@", item);
    }
    return items;
}

}  // namespace

// e.g. gid "news" gives "update_news".
std::string mediaUpdateKey(std::string_view gid) { return "update_" + std::string(gid); }

MediaApiRef MediaApi::initWithConfig(const core::AppConf* config) {
    auto api = std::make_shared<MediaApi>();
    // A null configuration leaves every field as the default-constructed record has it.
    if (!config) return api;
    api->setIcon(config->icon());
    api->setTitle(config->title());
    // A missing tab name falls back to the title.
    api->setTabName(config->tabName() ? config->tabName() : config->title());
    api->setColor(config->color());
    api->setTypeApi(config->typeApi());
    api->setListApi(config->listApi());
    api->setHotApi(config->hotApi());
    api->setUrl(config->url());
    return api;
}

MediaList MediaApi::storePage(const Value& reply, int offset, const std::optional<std::string>& gid) {
    const platform::ArrayRef items = mediaApiItems(reply);
    // Without a list array nothing is built or stored, and the success block gets none.
    if (!items) return std::nullopt;
    std::vector<MediaRef> medias;
    // Media values are built from every kept item whether or not a group is given; without a group
    // the store is never touched.
    for (const Value& item : *items) medias.push_back(Media::initWithDictionary(item.dict()));
    if (!gid) return medias;
    // Offset 0 replaces the group's rows, so {"list":[]} at offset 0 empties the group. Any other
    // offset appends, and addMedias ignores an empty page.
    if (offset == 0) Media::replaceMedias(items, *gid);
    else Media::addMedias(items, *gid);
    // The freshness time is written even when the insert stored 0 rows; a failed write is only
    // logged, and the items are still returned.
    if (!core::DBCache::setDouble(platform::Clock::now(), mediaUpdateKey(*gid)))
        platform::logf("[MediaApi] could not store the time of %@", *gid);
    return medias;
}

MediaApi::RequestRef MediaApi::loadMediasByUrl(const std::string& url, const platform::DictRef& params, int offset,
                                               const std::optional<std::string>& gid, SuccessBlock success,
                                               FailureBlock failure) {
    // Null params start an empty query; either way "offset" is set on the query that is sent,
    // overwriting any "offset" the caller put in params.
    platform::DictRef query = params ? params->mutableCopy() : platform::Dictionary::make();
    query->set("offset", offset);
    // offset and gid are captured by value because the call returns before the reply arrives; the
    // failure block goes to the loader untouched.
    auto done = [offset, gid, success = std::move(success)](const Value& reply) {
        const MediaList medias = storePage(reply, offset, gid);
        if (success) success(medias);
    };
    // The loader builds the address once (Utils::url) and logs "url:%@".
    return core::AsyncLoader::loadJSONData(url, query, std::move(done), std::move(failure));
}

MediaApi::RequestRef MediaApi::loadMediasByParams(const platform::DictRef& params, int offset,
                                                  const std::optional<std::string>& gid, SuccessBlock success,
                                                  FailureBlock failure) {
    // Without a configured list address no request starts and neither block ever runs.
    if (!listApi()) return nullptr;
    return loadMediasByUrl(*listApi(), params, offset, gid, std::move(success), std::move(failure));
}

MediaApi::RequestRef MediaApi::loadHotMediasByParams(const platform::DictRef& params,
                                                     const std::optional<std::string>& gid, SuccessBlock success,
                                                     FailureBlock failure) {
    if (!hotApi()) return nullptr;
    // Hot lists are always fetched as a first page, so with a group they replace its rows.
    return loadMediasByUrl(*hotApi(), params, 0, gid, std::move(success), std::move(failure));
}

MediaApi::RequestRef MediaApi::loadTypes(const std::string& api, TypesBlock taken) {
    // No query and no failure block are passed, so `api` is requested exactly as given.
    return core::AsyncLoader::loadConfig(api, nullptr, std::move(taken), nullptr);
}

}  // namespace app::media
