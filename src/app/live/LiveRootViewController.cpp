/*
 * Shows the channel list as a table of 80-high rows: update loads the module configuration's url
 * through TVChannel, channelsLoaded keeps the result in channelList_, and cellForRowAtIndexPath
 * draws it into TableCell rows built from the "TableCell" layout. Selecting a row pushes a
 * TVEpgViewController with the channel and configuration, and a row's play button presents a
 * VideoPlayerController with the channel's live address. channelAt is the one bounds-checked path
 * from a row or a button tag to a channel.
 */
#include "src/app/live/LiveRootViewController.h"

#include "platform/foundation/Log.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINib.h"
#include "src/app/core/AppConf.h"
#include "src/app/live/TVEpgViewController.h"
#include "src/app/media/player/VideoPlayerController.h"
#include "src/common/ext/TableCell.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/http/HttpRequest.h"

namespace app::live {

using common::ext::TableCell;
using namespace platform::ui;
using platform::Value;

namespace {

// Builds the row layout in code: an 80 x 60 picture at the left, a bold 16-point title and a grey
// 14-point introduction beside it, each handed to the cell so setImg, setTitle and setIntro can
// fill them later.
std::shared_ptr<TableCell> liveRootTableCellLayout() {
    auto cell = TableCell::create(UITableViewCellStyleDefault, kLiveTableCellNib);
    cell->setFrame(CGRectMake(0, 0, 320, 80));
    auto picture = UIImageView::create(CGRectMake(10, 10, 80, 60));
    auto title = UILabel::create(CGRectMake(100, 14, 170, 24));
    title->setFont(UIFont::boldSystemFontOfSize(16));
    auto intro = UILabel::create(CGRectMake(100, 44, 170, 20));
    intro->setFont(UIFont::systemFontOfSize(14));
    intro->setTextColor(UIColor::colorWithWhite(0.4, 1));
    common::ext::addSubviews(*cell->contentView(), {picture, title, intro});
    cell->setImgView(picture);
    cell->setTitleLabel(title);
    cell->setIntroLabel(intro);
    return cell;
}

}  // namespace

void registerLiveNibs() {
    // The owner passed to loadNibNamed is ignored; each load returns exactly one fresh cell.
    UINib::registerNib(kLiveTableCellNib, [](const platform::ObjectRef&) {
        return std::vector<platform::ObjectRef>{liveRootTableCellLayout()};
    });
}

void LiveRootViewController::viewDidLoad() {
    AppBaseTableViewController::viewDidLoad();
    addHomeButton();
    // Pull-down refresh is enabled before the first update is started.
    tableView()->supportPullDown(true);
    tableView()->startUpdate();
}

void LiveRootViewController::update() {
    std::weak_ptr<LiveRootViewController> weak = std::static_pointer_cast<LiveRootViewController>(shared_from_this());
    auto request = TVChannel::loadChannelsByUrl(
        config() && config()->url() ? *config()->url() : std::string(),
        [weak](const std::optional<TVChannelList>& channels) {
            if (auto self = weak.lock()) self->channelsLoaded(channels);
        },
        [weak](const platform::ErrorRef&) {
            if (auto self = weak.lock()) self->channelsLoaded(std::nullopt);
        });
    setRequest(request, "channel");
}

void LiveRootViewController::channelsLoaded(const std::optional<TVChannelList>& channels) {
    if (channels) {
        // A new list replaces the old one as a whole.
        channelList_ = channels;
        tableView()->reloadData();
    } else {
        // On failure the previous list, and so the rows already shown, stay as they are.
        showMessageAndFadeOut(NSLocalizedString("Network connection failed!"));
    }
    // Reached in both branches, so the table's update is ended whether or not a list arrived.
    tableView()->updateFinished();
}

int LiveRootViewController::numberOfRowsInSection(UITableView&, int) {
    return channelList_ ? static_cast<int>(channelList_->size()) : 0;
}

std::shared_ptr<UITableViewCell> LiveRootViewController::cellForRowAtIndexPath(UITableView& table,
                                                                               const NSIndexPathRef& path) {
    auto cell = std::dynamic_pointer_cast<TableCell>(table.dequeueReusableCellWithIdentifier(kLiveTableCellNib));
    if (!cell) {
        // A new cell comes from the registered layout; when none is registered or it is not a
        // TableCell, the layout is built directly.
        auto objects = UINib::loadNibNamed(kLiveTableCellNib, shared_from_this());
        cell = objects.empty() ? nullptr : std::dynamic_pointer_cast<TableCell>(objects.front());
        if (!cell) {
            platform::logf("no layout %@", kLiveTableCellNib);
            cell = liveRootTableCellLayout();
        }
        auto self = std::static_pointer_cast<LiveRootViewController>(shared_from_this());
        // The play button is attached only when a cell is made; reused cells keep theirs, which is
        // why its tag and visibility are rewritten for every row below.
        cell->setAccessoryView(common::ext::createPlayButton(CGRectMake(0, 0, 0, 0),
                                                             TargetAction(self, &LiveRootViewController::playLive)));
    }
    TVChannelRef channel = channelAt(path->row());
    if (!channel) return cell;
    if (cell->accessoryView()) {
        cell->accessoryView()->setTag(path->row());
        // The tag carries the row to playLive, and the button is hidden when the live address does
        // not parse.
        cell->accessoryView()->setHidden(!channel->liveURL());
    }
    // The bundled placeholder is set first; loadImg is then given the channel's icon address and
    // the row's path.
    cell->setImg(UIImage::imageNamed("thumbnail"));
    cell->setTitle(channel->name());
    cell->setIntro(channel->liveEpgName());
    platform::logf("icon:%@,%@", channel->icon() ? Value(*channel->icon()) : Value(),
                   channel->liveEpgName() ? Value(*channel->liveEpgName()) : Value());
    if (auto table = std::dynamic_pointer_cast<common::ext::TableView>(tableView()))
        table->loadImg(channel->icon(), path);
    return cell;
}

void LiveRootViewController::didSelectRowAtIndexPath(UITableView& table, const NSIndexPathRef& path) {
    table.deselectRowAtIndexPath(path, true);
    TVChannelRef channel = channelAt(path->row());
    auto navigation = navigationController();
    // Nothing happens for a row past the list or when the screen has no navigation controller.
    if (!channel || !navigation) return;
    auto guide = TVEpgViewController::create();
    guide->setChannel(channel);
    guide->setConfig(config());
    navigation->pushViewController(guide, true);
}

void LiveRootViewController::playLive(UIButton* sender) {
    // The tag written in cellForRowAtIndexPath selects the channel; a null sender gives none.
    TVChannelRef channel = sender ? channelAt(sender->tag()) : nullptr;
    auto url = channel ? channel->liveURL() : std::nullopt;
    if (!url) return;
    presentViewController(media::VideoPlayerController::createWithVideoURL(url), true);
}

TVChannelRef LiveRootViewController::channelAt(int row) const {
    // Rows outside 0 to size - 1 give null, for example row 3 of a three-channel list.
    if (!channelList_ || row < 0 || row >= static_cast<int>(channelList_->size())) return nullptr;
    return (*channelList_)[static_cast<size_t>(row)];
}

}  // namespace app::live
