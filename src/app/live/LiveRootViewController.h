#pragma once
// LiveRootViewController: the live module's root screen, the broadcaster's channels with logo,
// name, the programme on air and a play button for the live stream (none for a channel whose
// live address does not parse). A row opens the channel's guide. The list comes from the module
// configuration's "url" on the first appearance and each pull-down; a failed refresh (or a
// reply that is not a channel list) keeps the rows shown and says "Network connection failed!".
//
// Main thread only.
#include <memory>
#include <optional>

#include "src/app/live/TVChannel.h"
#include "src/common/ext/AppBaseTableViewController.h"

namespace platform::ui {
class UIButton;
}

namespace app::live {

inline constexpr const char* kLiveTableCellNib = "TableCell";

class LiveRootViewController : public common::ext::AppBaseTableViewController {
public:
    static constexpr double kRowHeight = 80;

    static std::shared_ptr<LiveRootViewController> create() { return make<LiveRootViewController>(); }

    const std::optional<TVChannelList>& channelList() const noexcept { return channelList_; }
    void setChannelList(std::optional<TVChannelList> list) { channelList_ = std::move(list); }

    void viewDidLoad() override;
    void update() override;
    bool handlesCacheImage() const override { return true; }
    // Row pictures are not kept by the screen.
    void cacheImageForIndexPath(const std::string&, const platform::ui::NSIndexPathRef&) override {}

    int numberOfRowsInSection(platform::ui::UITableView&, int) override;
    platform::ui::CGFloat heightForRowAtIndexPath(platform::ui::UITableView&,
                                                  const platform::ui::NSIndexPathRef&) override {
        return kRowHeight;
    }
    std::shared_ptr<platform::ui::UITableViewCell> cellForRowAtIndexPath(
        platform::ui::UITableView& table, const platform::ui::NSIndexPathRef& path) override;
    void didSelectRowAtIndexPath(platform::ui::UITableView& table, const platform::ui::NSIndexPathRef& path) override;
    // A row's play button: the channel at its tag, when there is one.
    void playLive(platform::ui::UIButton* sender);

    std::string className() const override { return "LiveRootViewController"; }

private:
    TVChannelRef channelAt(int row) const;
    void channelsLoaded(const std::optional<TVChannelList>& channels);

    std::optional<TVChannelList> channelList_;
};

// Registers the layout "TableCell" (a TableCell 320 x 80: picture, title, introduction).
void registerLiveNibs();

}  // namespace app::live
