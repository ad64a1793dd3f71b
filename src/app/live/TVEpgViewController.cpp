/*
 * Drives a channel's programme-guide screen: a bar of day tabs over a table of that day's
 * programmes. The chosen day is held in timestamp_. Row counts, cells and taps all query
 * TVEpg::getCountByChannel or getEpgByChannelAtIndex with channelId() and timestamp_. The
 * TVEpgAdaptor loads the data and calls epgWillUpdate and epgDidUpdate around each load. Each
 * row's state, from stateOf against the channel's live time, sets its colour, its accessory button
 * and what a tap plays. viewDidLoad must run before update, because it creates the adaptor, sets
 * the first timestamp and lays out the bar and the table.
 */
#include "src/app/live/TVEpgViewController.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "src/app/core/AppConf.h"
#include "src/app/core/Utils.h"
#include "src/app/live/LiveEpgTableCell.h"
#include "src/app/media/player/VideoPlayerController.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/UIFunctions.h"

namespace app::live {

using namespace platform::ui;
using platform::Value;

namespace {

// Seconds in one day, used to step the day tabs back and forward from a single time.
constexpr int64_t kEpgScreenDay = 86400;
// Five labels in tab order, matched by index to the offsets -2 to +2 days in createTabBarItems.
constexpr const char* kEpgScreenDayNames[] = {"前天", "昨天", "今天", "明天", "后天"};

int64_t epgScreenNow() { return static_cast<int64_t>(platform::Clock::now()); }

// Picks a row's accessory from its state, or returns null so a reused cell loses any old button.
std::shared_ptr<UIView> epgScreenAccessory(const std::shared_ptr<TVEpgViewController>& screen,
                                           TVEpgViewController::EpgState state, bool canShift, int row) {
    using State = TVEpgViewController::EpgState;
    // A past programme gets a play button only when the channel can build a time-shift URL for it;
    // otherwise it has no accessory.
    if (state == State::Past && canShift) {
        auto button = common::ext::createPlayButton(CGRectMake(0, 0, 0, 0),
                                                    TargetAction(screen, &TVEpgViewController::tapPlayBtn));
        // The tag carries the row so tapPlayBtn can find the programme again through epgAtRow.
        if (button) button->setTag(row);
        return button;
    }
    if (state == State::OnAir) {
        auto button = common::ext::createImageButton(CGRectMake(0, 0, 0, 0), std::string_view("live_play_btn"));
        if (!button) return nullptr;
        button->addTarget(TargetAction(screen, &TVEpgViewController::playLive), UIControlEventTouchUpInside);
        // A tag of -1 never matches a row, and tapPlayBtn returns early on negative tags.
        button->setTag(-1);
        return button;
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<TVEpgViewController> TVEpgViewController::create() {
    auto screen = make<TVEpgViewController>();
    screen->setHidesBottomBarWhenPushed(true);
    return screen;
}

platform::ArrayRef TVEpgViewController::createTabBarItems(int64_t t) {
    platform::ArrayRef options = platform::Array::make();
    // With t = 1000000 the option values are "827200", "913600", "1000000", "1086400" and
    // "1172800", sent as strings. The outer "value" is t as an integer.
    for (int k = 0; k < 5; ++k)
        options->add(
            Value(platform::Dictionary::of({{"value", Value(std::to_string(t - 2 * kEpgScreenDay + k * kEpgScreenDay))},
                                            {"name", Value(kEpgScreenDayNames[k])}})));
    return platform::Array::of(
        {Value(platform::Dictionary::of({{"value", Value(static_cast<long long>(t))}, {"options", Value(options)}}))});
}

TVEpgViewController::EpgState TVEpgViewController::stateOf(const TVEpg& epg, int64_t liveTime) {
    // The bounds decide ties: with start 100 and end 200, a live time of 100 gives ToCome, 150
    // gives OnAir and 200 gives Past.
    if (epg.startTime() >= liveTime) return EpgState::ToCome;
    if (epg.endTime() <= liveTime) return EpgState::Past;
    return EpgState::OnAir;
}

void TVEpgViewController::viewDidLoad() {
    AppBaseTableViewController::viewDidLoad();
    auto self = std::static_pointer_cast<TVEpgViewController>(shared_from_this());
    setTitle(platform::fmt("%@ %@", channel_ && channel_->name() ? Value(*channel_->name()) : Value(""),
                           NSLocalizedString("Epg")));
    navigationItem()->setRightBarButtonItem(common::ext::createBarButtonItem(
        NSLocalizedString("Live"), TargetAction(self, &TVEpgViewController::playLive)));

    // The tab bar sits at the top of the frame, and the table takes the rest, shifted down and
    // shortened by kTabBarHeight.
    const CGRect content = frame();
    auto bar =
        media::MediaTypeView::create(CGRectMake(content.origin.x, content.origin.y, content.size.width, kTabBarHeight));
    platform::logf("topbar:%@", NSStringFromCGRect(bar->frame()));
    // The bar keeps its own selection colour unless the config supplies one.
    if (config() && config()->color()) bar->setSelecteColor(config()->color());
    bar->setDelegate(self);
    // setTopTabbar comes before setItems, so the items go to a bar that is already in place.
    setTopTabbar(bar);
    bar->setItems(createTabBarItems(epgScreenNow()));
    view()->addSubview(bar);

    tableView()->setFrame(CGRectMake(content.origin.x, content.origin.y + kTabBarHeight, content.size.width,
                                     content.size.height - kTabBarHeight));
    tableView()->supportPullDown(true);
    timestamp_ = epgScreenNow();
    // With no channel the adaptor gets no EPG API, and channelId() answers an empty string.
    adaptor_ = TVEpgAdaptor::create(self, channel_ ? channel_->epgApi() : std::nullopt);
    tableView()->startUpdate();
    // The result is discarded, so this only makes the first liveTime call when the screen opens.
    // Cells and playWithEpg read it again later.
    if (channel_) (void)channel_->liveTime();
}

void TVEpgViewController::update() {
    // The adaptor is told the channel and the day before the reload, because the row queries use
    // the same timestamp_.
    if (adaptor_) adaptor_->setChannelId(channelId(), timestamp_);
    if (!tableView()) return;
    tableView()->reloadData();
    // The pull-down finishes here only when the adaptor already holds an EPG. Otherwise
    // epgDidUpdate finishes it after the load.
    if (adaptor_ && adaptor_->curEpg()) tableView()->updateFinished();
    refreshEmptyNote();
}

void TVEpgViewController::mediaTypeViewDidSelected(media::MediaTypeView&, const platform::DictRef& param) {
    // A null parameter keeps the current day but still reloads.
    timestamp_ = param ? param->get("value").longLongValue() : timestamp_;
    platform::logf("didSelected:%lld", static_cast<long long>(timestamp_));
    update();
}

void TVEpgViewController::epgWillUpdate(TVEpgAdaptor&) {
    // Shows the pull-down loading state while the adaptor fetches.
    if (tableView()) tableView()->pullDown();
}

void TVEpgViewController::epgDidUpdate(TVEpgAdaptor&) {
    platform::log("[TVEpgViewController] epgDidUpdate");
    if (!tableView()) return;
    tableView()->reloadData();
    tableView()->updateFinished();
    refreshEmptyNote();
}

void TVEpgViewController::refreshEmptyNote() {
    const bool loading = adaptor_ && adaptor_->request();
    const bool empty = TVEpg::getCountByChannel(channelId(), timestamp_) == 0;
    // The note stays away while a request is running, so a day that is still loading never shows
    // as empty.
    if (loading || !empty) {
        if (emptyNote_) emptyNote_->removeFromSuperview();
        emptyNote_.reset();
        return;
    }
    // The note is built once and kept while the day stays empty, so repeated refreshes do not
    // stack labels.
    if (emptyNote_) return;
    // A day without programmes would otherwise be a blank page.
    const CGRect table = tableView()->frame();
    // Placed 40 points below the table's top, with the table's width and a height of 40.
    emptyNote_ = common::ext::createLabel(CGRectMake(table.origin.x, table.origin.y + 40, table.size.width, 40),
                                          UIFont::systemFontOfSize(16), nullptr, UIColor::colorWithWhite(0.4, 1),
                                          nullptr, CGSizeZero, NSTextAlignmentCenter, 1, NSLineBreakByTruncatingTail);
    emptyNote_->setText(NSLocalizedString("No programmes this day"));
    view()->addSubview(emptyNote_);
}

int TVEpgViewController::numberOfRowsInSection(UITableView&, int) {
    // Must agree with epgAtRow's bound, which runs the same query.
    const int count = TVEpg::getCountByChannel(channelId(), timestamp_);
    platform::logf("Num:%d", count);
    return count;
}

std::shared_ptr<UITableViewCell> TVEpgViewController::cellForRowAtIndexPath(UITableView& table,
                                                                            const NSIndexPathRef& path) {
    auto cell = std::dynamic_pointer_cast<LiveEpgTableCell>(
        table.dequeueReusableCellWithIdentifier(kLiveEpgTableCellIdentifier));
    // Fonts are set only on newly made cells, since reused cells already carry them.
    if (!cell) {
        cell = LiveEpgTableCell::create();
        cell->textLabel()->setFont(UIFont::boldSystemFontOfSize(16));
        cell->detailTextLabel()->setFont(UIFont::systemFontOfSize(14));
    }
    TVEpgRef epg = epgAtRow(path->row());
    // The programme is set before the null check, so a reused cell never keeps an old programme.
    cell->setEpg(epg);
    if (!epg) return cell;
    // Without a channel, the clock stands in for the live time.
    const int64_t live = channel_ ? channel_->liveTime() : epgScreenNow();
    platform::logf("cell:%lld,%lld,%lld", static_cast<long long>(epg->startTime()),
                   static_cast<long long>(epg->endTime()), static_cast<long long>(live));
    const EpgState state = stateOf(*epg, live);
    const bool canShift = channel_ && channel_->getVideoURL(*epg).has_value();
    cell->setAccessoryView(epgScreenAccessory(std::static_pointer_cast<TVEpgViewController>(shared_from_this()), state,
                                              canShift, path->row()));
    // Programmes still to come are grey (white 0.3), and all others are black.
    cell->textLabel()->setTextColor(state == EpgState::ToCome ? UIColor::colorWithWhite(0.3, 1)
                                                              : UIColor::blackColor());
    cell->textLabel()->setText(platform::fmt("  %@", Value(epg->name().value_or(""))));
    cell->detailTextLabel()->setText(platform::fmt("  %@-%@", core::Utils::format("HH:mm:ss", epg->startTime()),
                                                   core::Utils::format("HH:mm:ss", epg->endTime())));
    return cell;
}

void TVEpgViewController::didSelectRowAtIndexPath(UITableView& table, const NSIndexPathRef& path) {
    table.deselectRowAtIndexPath(path, true);
    // Deselects the row with animation, then plays according to the programme's state.
    playWithEpg(epgAtRow(path->row()));
}

void TVEpgViewController::tapPlayBtn(UIButton* sender) {
    // A null sender or a negative tag means the button is not tied to a row, so nothing plays.
    if (!sender || sender->tag() < 0) return;
    playWithEpg(epgAtRow(sender->tag()));
}

void TVEpgViewController::playLive() { play(channel_ ? channel_->liveURL() : std::nullopt); }

void TVEpgViewController::playWithEpg(const TVEpgRef& epg) {
    if (!epg || !channel_) return;
    // The state is worked out again from the channel's live time at tap time, not taken from the
    // cell. A programme still to come plays nothing.
    switch (stateOf(*epg, channel_->liveTime())) {
        case EpgState::ToCome: return;
        case EpgState::OnAir: return play(channel_->liveURL());
        case EpgState::Past: return play(channel_->getVideoURL(*epg));
    }
}

std::string TVEpgViewController::channelId() const {
    // An empty string when there is no channel or it has no id. The TVEpg queries then run with
    // that empty id.
    return channel_ && channel_->channelId() ? *channel_->channelId() : std::string();
}

TVEpgRef TVEpgViewController::epgAtRow(int row) const {
    // Rows outside the current count answer null, which playWithEpg and the cell treat as no
    // programme.
    if (row < 0 || row >= TVEpg::getCountByChannel(channelId(), timestamp_)) return nullptr;
    return TVEpg::getEpgByChannelAtIndex(channelId(), row, timestamp_);
}

void TVEpgViewController::play(const std::optional<platform::net::Url>& url) {
    // A missing URL, whether live or time-shift, presents nothing.
    if (!url) return;
    presentViewController(media::VideoPlayerController::createWithVideoURL(url), true);
}

}  // namespace app::live
