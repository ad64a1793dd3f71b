/*
 * Keeps one channel's current guide row and moves it through the epg table. When the table has
 * nothing usable, it asks the guide address for a whole local day. setChannelId, getEpgByStartTime
 * and the navigation calls read the table first and fall back to loadEpg, which cancels any
 * running request, fills the address template and starts a request whose userInfo carries the
 * day's bounds. requestFinished reads those bounds back, clears that day and hands the programmes
 * to parseEpg, which stores them with hourly placeholders from splitFrom. The adaptor must be
 * owned by a shared_ptr, as create makes it, because loadEpg calls shared_from_this.
 */
#include "src/app/live/TVEpgAdaptor.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "src/app/core/AsyncLoader.h"
#include "src/app/core/MainThread.h"
#include "src/app/core/Utils.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/utils/Functions.h"

namespace app::live {

using common::http::HttpRequest;
using core::Utils;
using platform::Value;

namespace {

constexpr int64_t kEpgHour = 3600;

// [start of day, start of the next day) of t.
std::pair<int64_t, int64_t> epgDayRange(int64_t t) {
    // getEndTimestampOfDay plus 1 is the exclusive end, matching the bounds of TVEpg's day
    // queries.
    return {Utils::getStartTimestampOfDay(t), Utils::getEndTimestampOfDay(t) + 1};
}

// The programmes of a guide reply, or none when it is not one.
platform::ArrayRef epgProgrammesOf(const core::BackendReply& answer) {
    const Value reply = answer.acceptedJson();
    const Value result = reply.isDictionary() ? reply["result"] : Value();
    // The programmes are the first element of the reply's "result" array. Anything else gives
    // none, and requestFinished then keeps the stored day.
    if (!result.isArray()) return nullptr;
    const Value first = result[0];
    return first.isArray() ? first.array() : nullptr;
}

// A non-empty string passes without its digits being checked; an empty string or a missing key
// makes parseEpg skip the item.
bool epgIsTime(const Value& v) { return v.isNumber() || (v.isString() && !v.str().empty()); }

}  // namespace

std::shared_ptr<TVEpgAdaptor> TVEpgAdaptor::create(const std::shared_ptr<TVEpgAdaptorDelegate>& delegate,
                                                   std::optional<std::string> epgApi) {
    auto adaptor = std::make_shared<TVEpgAdaptor>();
    adaptor->delegate_ = delegate;
    adaptor->epgApi_ = std::move(epgApi);
    return adaptor;
}

TVEpgAdaptor::~TVEpgAdaptor() {
    platform::log("TVEpg dealloc...");
    cancelRequest();
}

void TVEpgAdaptor::setChannelId(const std::string& channelId, int64_t timestamp) {
    // The current row survives only when the same channel is asked again on the same local day. A
    // first call, another channel or another day drops it.
    const bool sameDay = hasTimestamp_ && channelId == channelId_ &&
                         Utils::getStartTimestampOfDay(timestamp) == Utils::getStartTimestampOfDay(timestamp_);
    if (!sameDay) curEpg_.reset();
    channelId_ = channelId;
    timestamp_ = timestamp;
    hasTimestamp_ = true;
    TVEpgRef onAir = TVEpg::getEpgByChannel(channelId_, timestamp_);
    platform::logf("setChannelId:%@ timestamp:%lld,epgName:%@", channelId_, static_cast<long long>(timestamp_),
                   onAir && onAir->name() ? Value(*onAir->name()) : Value());
    // A row with an empty name, a placeholder or no row at all leads to a request for the day.
    if (onAir && onAir->name() && !onAir->name()->empty()) {
        platform::logf("read epg from db:%@", Value(onAir->dict()));
        curEpg_ = std::move(onAir);
        return;
    }
    loadEpg(timestamp_, true);
}

void TVEpgAdaptor::loadEpg(int64_t anchor, bool asc) {
    TVAPP_DCHECK_MAIN_THREAD();
    // Cancelling first keeps one request per adaptor. When the filled address is not http, the old
    // request is already gone, no new one starts and the delegate hears nothing.
    cancelRequest();
    const int64_t dayEnd = Utils::getEndTimestampOfDay(anchor);
    platform::DictRef params =
        platform::Dictionary::of({{"channelid", Value(channelId_)}, {"timestamp", Value(std::to_string(dayEnd))}});
    const std::string address = Utils::urlReplaceholders(epgApi_.value_or(""), params);
    platform::logf("[TVEpgAdaptor] load epg, epgApi=%@,%@", epgApi_ ? Value(*epgApi_) : Value(), address);
    if (!common::utils::isHttpUrl(address)) return;
    const auto [start, end] = epgDayRange(anchor);
    core::BackendCall call = core::BackendCall::get(Utils::escapeURLText(address));
    // The day bounds travel in userInfo because requestFinished works from the request object, not
    // from the anchor.
    call.userInfo = platform::Dictionary::of({{"ASC", Value(asc)},
                                              {"start", Value(static_cast<long long>(start))},
                                              {"end", Value(static_cast<long long>(end))}});
    std::weak_ptr<TVEpgAdaptor> weak = std::static_pointer_cast<TVEpgAdaptor>(shared_from_this());
    // The block holds the adaptor weakly, so a reply arriving after the adaptor is gone does
    // nothing.
    request_ = core::AsyncLoader::start(call, [weak](const core::BackendReply& reply) {
        if (auto self = weak.lock()) self->requestFinished(reply);
    });
    epgWillUpdate();
}

void TVEpgAdaptor::requestFinished(const core::BackendReply& reply) {
    platform::log("epgLoaded");
    // Taking request_ out first means that a reply finding no request returns before the delegate
    // is told.
    const std::shared_ptr<HttpRequest> request = std::move(request_);
    request_.reset();
    if (!request) return;
    const platform::DictRef info = request->userInfo();
    // Without userInfo, both bounds read as 0.
    const int64_t start = info ? info->get("start").longLongValue() : 0;
    const int64_t end = info ? info->get("end").longLongValue() : 0;
    const platform::ArrayRef programmes = epgProgrammesOf(reply);
    if (!programmes) {
        platform::logf("epg not loaded, kept %lld-%lld", static_cast<long long>(start), static_cast<long long>(end));
    } else {
        platform::logf("epg clear db %lld-%lld", static_cast<long long>(start), static_cast<long long>(end));
        // Programmes are written only after the day's old rows were deleted, so a failed delete
        // never mixes old rows with new ones. The current row is looked up only when none is set.
        if (TVEpg::clear(channelId_, start, end)) parseEpg(programmes, start, end);
        if (!curEpg_) curEpg_ = TVEpg::getEpgByChannel(channelId_, timestamp_);
    }
    epgDidUpdated();
}

void TVEpgAdaptor::parseEpg(const platform::ArrayRef& programmes, int64_t start, int64_t end) {
    const int64_t coverageStart = start;
    // latestEnd is the furthest time covered so far. It starts at the day start, so a first
    // programme that starts later gets placeholders from the day start up to it.
    int64_t latestEnd = start;
    if (programmes) {
        for (const Value& item : *programmes) {
            if (!item.isDictionary() || !epgIsTime(item["start_time"]) || !epgIsTime(item["end_time"])) continue;
            platform::DictRef row = item.dict()->mutableCopy();
            row->set("channel_id", Value(channelId_));
            const int64_t s = row->get("start_time").longLongValue();
            const int64_t e = row->get("end_time").longLongValue();
            if (e <= s || s >= end) continue;  // empty, or another day's
            if (s < start) {                   // begun the day before: it covers the day's start
                latestEnd = std::max(latestEnd, e);
                continue;
            }
            // The placeholders for the gap since latestEnd go into one transaction together with
            // the programme.
            platform::ArrayRef batch = splitFrom(latestEnd, s);
            batch->add(Value(row));
            (void)TVEpg::addEpgs(batch);
            latestEnd = std::max(latestEnd, e);
        }
    }
    // The bridge to an older row runs even when the reply held no usable programme. For example, a
    // row ending 3600 s before the day start gets placeholders for that hour, while one ending
    // 80000 s before is left apart.
    if (TVEpgRef before = TVEpg::getPreEpg(channelId_, coverageStart);
        before && coverageStart - before->endTime() <= kEpgBridgeBefore)
        insertPlaceholders(before->endTime(), coverageStart);
    // When the programmes reach the day's end, neither the trailing placeholders nor the bridge to
    // a later row are added.
    if (latestEnd >= end) return;
    insertPlaceholders(latestEnd, end);
    // Passing end - 1 to getNextEpg's strict test finds rows starting at end or later.
    if (TVEpgRef after = TVEpg::getNextEpg(channelId_, end - 1); after && after->startTime() - end <= kEpgBridgeAfter)
        insertPlaceholders(end, after->startTime());
}

void TVEpgAdaptor::insertPlaceholders(int64_t from, int64_t to) { (void)TVEpg::addEpgs(splitFrom(from, to)); }

platform::ArrayRef TVEpgAdaptor::splitFrom(int64_t from, int64_t to) const {
    platform::ArrayRef pieces = platform::Array::make();
    const int64_t hour = Utils::getEndTimestampOfHour(from);
    int64_t cursor = from;
    // When the hour boundary of `from` lies beyond `to`, this step is skipped and the loop covers
    // the gap from `from` in hour steps.
    if (hour <= to) {
        pieces->add(Value(createEpgWithStime(channelId_, from, hour)));
        cursor = hour;
    }
    // The loop steps 3600 s and clips the last piece at `to`. With the cursor at a full hour h and
    // to = h + 5000, the pieces are [h, h+3600) and [h+3600, h+5000).
    for (; cursor < to; cursor = std::min(cursor + kEpgHour, to))
        pieces->add(Value(createEpgWithStime(channelId_, cursor, std::min(cursor + kEpgHour, to))));
    return pieces;
}

platform::DictRef TVEpgAdaptor::createEpgWithStime(const std::string& channelId, int64_t start, int64_t end) {
    // The null name is what makes each of these rows a placeholder.
    return platform::Dictionary::of({{"channel_id", Value(channelId)},
                                     {"name", Value::null()},
                                     {"start_time", Value(static_cast<long long>(start))},
                                     {"end_time", Value(static_cast<long long>(end))}});
}

TVEpgRef TVEpgAdaptor::getNext() {
    if (!curEpg_) return nullptr;
    // With no following row at all, nothing is requested and none comes back.
    TVEpgRef following = TVEpg::getNextEpg(channelId_, curEpg_->startTime());
    if (!following) return nullptr;
    // A gap over 10800 s is not bridged. Instead, the local day holding the current day's end plus
    // 10800 s is requested, and its rows arrive later, followed by epgDidUpdate.
    if (following->startTime() - curEpg_->endTime() > kEpgBridgeAfter) {
        loadEpg(Utils::getEndTimestampOfDay(curEpg_->startTime()) + kEpgBridgeAfter, true);
        return nullptr;
    }
    // The gap is filled before querying again, so the answer is the first placeholder starting at
    // the current end. For example, if the current row ends at 20:00 and the next starts at 21:30,
    // the answer is the 20:00 placeholder.
    insertPlaceholders(curEpg_->endTime(), following->startTime());
    return TVEpg::getNextEpg(channelId_, curEpg_->startTime());
}

TVEpgRef TVEpgAdaptor::getPrevious() {
    if (!curEpg_) return nullptr;
    TVEpgRef preceding = TVEpg::getPreEpg(channelId_, curEpg_->startTime());
    // Unlike getNext, a missing earlier row also triggers a request. The same 10800 s limit
    // applies on this side, and the earlier day is requested with "ASC" false.
    if (!preceding || curEpg_->startTime() - preceding->endTime() > kEpgBridgeAfter) {
        loadEpg(Utils::getStartTimestampOfDay(curEpg_->startTime()) - kEpgBridgeAfter, false);
        return nullptr;
    }
    insertPlaceholders(preceding->endTime(), curEpg_->startTime());
    return TVEpg::getPreEpg(channelId_, curEpg_->startTime());
}

TVEpgRef TVEpgAdaptor::next() {
    TVEpgRef row = getNext();
    // The current row moves only when a row came back, so a pending load leaves it where it was.
    if (row) curEpg_ = row;
    return row;
}

TVEpgRef TVEpgAdaptor::previous() {
    TVEpgRef row = getPrevious();
    if (row) curEpg_ = row;
    return row;
}

TVEpgRef TVEpgAdaptor::getEpgByStartTime(int64_t t) {
    if (TVEpgRef row = TVEpg::getEpgByChannel(channelId_, t)) {
        curEpg_ = row;
        return row;
    }
    // The day of t is requested and the current row stays unchanged.
    loadEpg(t, true);
    return nullptr;
}

// When both sides need a request, the second loadEpg cancels the first, so only the later day is
// fetched.
void TVEpgAdaptor::loadMore() {
    (void)getPrevious();
    (void)getNext();
}

void TVEpgAdaptor::cancelRequest() {
    if (!request_) return;
    // The request's blocks are dropped before the cancel, so a cancelled request never reaches
    // requestFinished.
    request_->clearDelegatesAndCancel();
    request_.reset();
}

void TVEpgAdaptor::epgWillUpdate() {
    // The delegate is held weakly; once it is gone, the notice goes nowhere.
    if (auto d = delegate_.lock()) d->epgWillUpdate(*this);
}

void TVEpgAdaptor::epgDidUpdated() {
    if (auto d = delegate_.lock()) d->epgDidUpdate(*this);
}

}  // namespace app::live
