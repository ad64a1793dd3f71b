#pragma once
// TVEpgAdaptor: the guide of one channel around a given time, answered from the `epg` table
// or requested a day at a time from the channel's guide address.
//
// A guide reply replaces the whole requested local day: the channel's rows starting in that
// day are cleared, the programmes inserted with one-hour placeholder rows (ending on full
// hours) in every gap, and the gaps to stored neighbours closed with placeholders when they are
// near (an older row ending at most 75599 s before the day, a later one starting at most
// 10800 s after it when the reply stops short). A failed, refused or unreadable reply clears
// nothing and still tells the delegate, so a screen ends its refresh; a request replaced by a
// newer one, or left when the adaptor goes, is cancelled with its blocks dropped and reaches
// nothing. The current programme is reset when the asked-for day or channel changes.
//
// Main thread only; at most one request runs per adaptor.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "src/app/live/TVEpg.h"

namespace common::http {
class HttpRequest;
}

namespace app::core {
class BackendReply;
}

namespace app::live {

class TVEpgAdaptor;

// The adaptor's owner, held weakly; both optional.
class TVEpgAdaptorDelegate {
public:
    virtual ~TVEpgAdaptorDelegate() = default;
    // A guide request has started.
    virtual void epgWillUpdate(TVEpgAdaptor& adaptor) { (void)adaptor; }
    // A reply has been stored, or a request failed.
    virtual void epgDidUpdate(TVEpgAdaptor& adaptor) { (void)adaptor; }
};

// Gaps closed to stored neighbours: before the day (one second short of 21 hours), after it.
inline constexpr int64_t kEpgBridgeBefore = 75599;
inline constexpr int64_t kEpgBridgeAfter = 10800;

class TVEpgAdaptor : public platform::Object {
public:
    static std::shared_ptr<TVEpgAdaptor> create(const std::shared_ptr<TVEpgAdaptorDelegate>& delegate,
                                                std::optional<std::string> epgApi);
    ~TVEpgAdaptor() override;

    // Makes the named row on air at t current, or requests t's day.
    void setChannelId(const std::string& channelId, int64_t timestamp);
    // Requests the local day of the anchor (the flag is carried as "ASC").
    void loadEpg(int64_t anchor, bool asc);
    // Replaces [start, end) with the programmes and their placeholders, then closes the gaps
    // to near neighbours.
    void parseEpg(const platform::ArrayRef& programmes, int64_t start, int64_t end);
    // The channel's placeholders covering [from, to), each ending on a full hour or at `to`.
    platform::ArrayRef splitFrom(int64_t from, int64_t to) const;
    static platform::DictRef createEpgWithStime(const std::string& channelId, int64_t start, int64_t end);

    // Navigation around the current programme.
    TVEpgRef getNext();
    TVEpgRef getPrevious();
    TVEpgRef next();
    TVEpgRef previous();
    TVEpgRef getEpgByStartTime(int64_t t);
    void loadMore();

    const TVEpgRef& curEpg() const noexcept { return curEpg_; }
    void setCurEpg(TVEpgRef epg) { curEpg_ = std::move(epg); }
    const std::optional<std::string>& epgApi() const noexcept { return epgApi_; }
    const std::string& channelId() const noexcept { return channelId_; }
    int64_t timestamp() const noexcept { return timestamp_; }
    const std::shared_ptr<common::http::HttpRequest>& request() const noexcept { return request_; }
    std::shared_ptr<TVEpgAdaptorDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TVEpgAdaptorDelegate>& delegate) { delegate_ = delegate; }

    std::string className() const override { return "TVEpgAdaptor"; }

private:
    void cancelRequest();
    void requestFinished(const core::BackendReply& reply);
    void epgWillUpdate();
    void epgDidUpdated();
    void insertPlaceholders(int64_t from, int64_t to);

    TVEpgRef curEpg_;
    std::optional<std::string> epgApi_;
    std::string channelId_;
    bool hasTimestamp_ = false;
    int64_t timestamp_ = 0;
    std::shared_ptr<common::http::HttpRequest> request_;
    std::weak_ptr<TVEpgAdaptorDelegate> delegate_;
};

}  // namespace app::live
