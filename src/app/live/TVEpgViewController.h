#pragma once
// TVEpgViewController: the programme guide of one channel for one of five days (the day before
// yesterday to the day after tomorrow), each programme marked against the channel's live time
// L as to come (start >= L: greyed, nothing to play), past (end <= L: a play button for its
// time-shift stream, when the server parameters can make one) or on air (the live button).
// Selecting a row plays what its mark says; the "Live" bar button plays the live stream. Day
// tabs are fixed when the screen opens; day bounds follow the process time zone.
//
// Main thread only. The live-head probe runs (synchronously) once, when the screen opens.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/network/Url.h"
#include "src/app/live/TVChannel.h"
#include "src/app/live/TVEpgAdaptor.h"
#include "src/app/media/views/MediaTypeView.h"
#include "src/common/ext/AppBaseTableViewController.h"

namespace platform::ui {
class UIButton;
class UILabel;
}

namespace app::live {

class TVEpgViewController : public common::ext::AppBaseTableViewController,
                            public media::MediaTypeViewDelegate,
                            public TVEpgAdaptorDelegate {
public:
    enum class EpgState { ToCome, Past, OnAir };
    static constexpr double kTabBarHeight = 36;
    static constexpr double kRowHeight = 64;

    // init: hides the bottom bar when pushed.
    static std::shared_ptr<TVEpgViewController> create();

    const TVChannelRef& channel() const noexcept { return channel_; }
    void setChannel(TVChannelRef channel) { channel_ = std::move(channel); }
    const std::shared_ptr<TVEpgAdaptor>& adaptor() const noexcept { return adaptor_; }
    int64_t timestamp() const noexcept { return timestamp_; }
    int serverTime() const noexcept { return serverTime_; }

    // The day tabs around t: one level, "value" t, five options t - 2 days ... t + 2 days.
    static platform::ArrayRef createTabBarItems(int64_t t);
    // How a programme stands against the live time.
    static EpgState stateOf(const TVEpg& epg, int64_t liveTime);

    void viewDidLoad() override;
    void update() override;
    void mediaTypeViewDidSelected(media::MediaTypeView& view, const platform::DictRef& param) override;
    void epgWillUpdate(TVEpgAdaptor& adaptor) override;
    void epgDidUpdate(TVEpgAdaptor& adaptor) override;

    int numberOfRowsInSection(platform::ui::UITableView&, int) override;
    platform::ui::CGFloat heightForRowAtIndexPath(platform::ui::UITableView&,
                                                  const platform::ui::NSIndexPathRef&) override {
        return kRowHeight;
    }
    std::shared_ptr<platform::ui::UITableViewCell> cellForRowAtIndexPath(
        platform::ui::UITableView& table, const platform::ui::NSIndexPathRef& path) override;
    void didSelectRowAtIndexPath(platform::ui::UITableView& table, const platform::ui::NSIndexPathRef& path) override;

    // A past row's button (its tag is the row); the live button and bar item.
    void tapPlayBtn(platform::ui::UIButton* sender);
    void playLive();
    void playWithEpg(const TVEpgRef& epg);

    // The note over the table while the day shown has no programmes and nothing is loading;
    // null otherwise.
    const std::shared_ptr<platform::ui::UILabel>& emptyNote() const noexcept { return emptyNote_; }

    std::string className() const override { return "TVEpgViewController"; }

private:
    std::string channelId() const;
    void refreshEmptyNote();
    TVEpgRef epgAtRow(int row) const;
    void play(const std::optional<platform::net::Url>& url);

    int serverTime_ = 0;
    TVChannelRef channel_;
    std::shared_ptr<TVEpgAdaptor> adaptor_;
    int64_t timestamp_ = 0;
    std::shared_ptr<platform::ui::UILabel> emptyNote_;
};

}  // namespace app::live
