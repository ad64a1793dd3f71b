/*
 * Drives the microblog stream screen. viewDidLoad builds the footer button, asks for the friends
 * list and starts a first update. After that, the table's pull-down and the footer button call
 * update and loadMore, and both end in loadRecordsWithUid. That call reads its account filter from
 * the drop menu's current item through filterUid, and hands the reply to pageLoaded or pageFailed
 * through weak captures. recordList_ is the shared state: select clears it, pageLoaded replaces or
 * extends it, and the data-source methods read it by row.
 */
#include "src/app/weibo/WeiboRootViewController.h"

#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UINavigationController.h"
#include "src/app/weibo/WeiboApi.h"
#include "src/app/weibo/WeiboText.h"
#include "src/app/weibo/WeiboTextViewController.h"
#include "src/common/ext/BDropMenu.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/TableView.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/utils/NetChecker.h"

namespace app::weibo {

using namespace platform::ui;
using common::ext::BDropMenuItem;
using common::ext::BDropMenuItemRef;
using platform::Value;

namespace {

constexpr const char* kWeiboRootNetworkFailed = "Network connection failed!";

// Builds the "All" entry. It has no value, so selectWithUid never matches it, and its dict holds
// only a name, so filterUid gets no "id" from it and the stream is unfiltered.
BDropMenuItemRef weiboRootAllItem() {
    auto item = BDropMenuItem::create();
    item->setName(NSLocalizedString("All"));
    item->setDict(platform::Dictionary::of({{"name", *item->name()}}));
    return item;
}

// Turns one friends-list account into a menu entry. The name is set only when it is a string, and
// the value is the id's text through weiboText unless the id is absent or null. The whole account
// becomes the dict, so filterUid can read its "id" back; an entry without a value can never be
// matched by selectWithUid.
BDropMenuItemRef weiboRootAccountItem(const Value& account) {
    auto item = BDropMenuItem::create();
    item->setName(account["name"].isString() ? std::optional<std::string>(account["name"].str()) : std::nullopt);
    item->setValue(account["id"].isNil() || account["id"].isNull()
                       ? std::nullopt
                       : std::optional<std::string>(weiboText(account["id"])));
    if (account.isDictionary()) item->setDict(account.dict());
    return item;
}

}  // namespace

std::shared_ptr<WeiboRootViewController> WeiboRootViewController::create() { return make<WeiboRootViewController>(); }

void WeiboRootViewController::viewDidLoad() {
    AppBaseTableViewController::viewDidLoad();
    addHomeButton();
    setTitle(NSLocalizedString("All"));
    // The footer button calls loadMore on touch up; the target holds the controller through
    // selfAs.
    loadMoreBtn_ = UIButton::buttonWithType(UIButtonTypeCustom);
    loadMoreBtn_->setFrame(CGRectMake(0, 0, 320, 44));
    loadMoreBtn_->setTitle(std::string("加载更多内容"), UIControlStateNormal);
    loadMoreBtn_->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
    loadMoreBtn_->addTarget(TargetAction(selfAs<WeiboRootViewController>(), &WeiboRootViewController::loadMore),
                            UIControlEventTouchUpInside);
    tableView()->setTableFooterView(loadMoreBtn_);
    // The friends request and the stream request go into the pool under different keys, so
    // starting one does not replace the other.
    loadFriends();
    tableView()->supportPullDown(true);
    tableView()->startUpdate();
    // Offline, the stored statuses show; say why they do not refresh, as the other modules do.
    if (!common::utils::NetChecker::isAvailable())
        common::ext::BIndicator::showMessageAndFadeOut(NSLocalizedString("There is no available network connection!"));
}

void WeiboRootViewController::loadFriends() {
    // Only a weak reference is captured: if the screen is gone when the reply lands, the callback
    // does nothing.
    std::weak_ptr<WeiboRootViewController> weak = selfAs<WeiboRootViewController>();
    auto request = WeiboApi::loadFriends(
        [weak](const Value& accounts) {
            auto self = weak.lock();
            // A reply that is not an array leaves both friends_ and the menu as they were.
            if (!self || !accounts.isArray()) return;
            self->friends_ = accounts;
            auto all = weiboRootAllItem();
            // Menu layout: "All" first, a null entry at index 1 as the separator, then one entry
            // per account in reply order. The filter and title are reset to "All" even if another
            // account was selected before the reply came.
            std::vector<platform::ObjectRef> items{all, nullptr};
            for (const Value& account : *accounts.array()) items.push_back(weiboRootAccountItem(account));
            self->setDropMenuTitle(NSLocalizedString("All"));
            self->topDropMenu()->setItems(std::move(items));
            self->topDropMenu()->setFilterItem(all);
        },
        nullptr);
    setRequest(request, "RequestWeiboFriends");
}

void WeiboRootViewController::showDropMenu(platform::Object*) { topDropMenu()->toggle(); }

void WeiboRootViewController::dropMenuDidSelectItem(common::ext::BDropMenu&, const BDropMenuItemRef& item) {
    // A null item, such as the separator entry, is ignored rather than passed to select.
    if (item) select(item);
}

// Clearing recordList_ before reloading makes the table show zero rows, so no row of the previous
// filter stays visible. The update is then started again, and it reads the new filter item through
// filterUid.
void WeiboRootViewController::select(const BDropMenuItemRef& item) {
    topDropMenu()->setFilterItem(item);
    setTitle(item->name().value_or(""));
    recordList_.reset();
    tableView()->reloadData();
    tableView()->startUpdate();
}

// Matching is by text: a numeric uid and a numeric account id both go through weiboText, so they
// compare equal when their texts do.
void WeiboRootViewController::selectWithUid(const Value& uid) {
    if (uid.isNil() || uid.isNull()) return;
    const std::string wanted = weiboText(uid);
    for (const auto& entry : topDropMenu()->items()) {
        // Menu entries are generic objects. The null separator fails the cast and "All" has no
        // value, so both are skipped.
        auto item = std::dynamic_pointer_cast<BDropMenuItem>(entry);
        if (!item || !item->value()) continue;
        if (*item->value() == wanted) {
            select(item);
            return;
        }
    }
}

// The filter is read from the menu's current item each time, not from stored state. An account
// entry yields its "id"; "All", an item without a dict, or a JSON null id all yield an empty
// Value, so the API sees one form of "no filter".
Value WeiboRootViewController::filterUid() {
    const auto& filter = topDropMenu()->filterItem();
    if (!filter) return Value();
    const Value id = filter->dict() ? Value(filter->dict())["id"] : Value();
    return id.isNull() ? Value() : id;
}

// Pull-down passes an empty maxmid, which asks for the newest page and makes pageLoaded replace
// the list.
void WeiboRootViewController::update() { loadRecordsWithUid(filterUid(), Value()); }

void WeiboRootViewController::loadMore() {
    Value maxmid;
    // If the rows end with mid 500, the request asks for the page older than 500. A null mid
    // becomes empty, which pageLoaded treats as a first page, so the list is replaced.
    if (recordList_ && !recordList_->empty()) maxmid = recordList_->back()["mid"];
    loadRecordsWithUid(filterUid(), maxmid.isNull() ? Value() : maxmid);
}

void WeiboRootViewController::loadRecordsWithUid(const Value& uid, const Value& maxmid) {
    std::weak_ptr<WeiboRootViewController> weak = selfAs<WeiboRootViewController>();
    auto request = WeiboApi::loadFeedsWithUid(
        uid, maxmid,
        [weak, maxmid](const Value& statuses) {
            if (auto self = weak.lock()) self->pageLoaded(maxmid, statuses);
        },
        [weak](const platform::ErrorRef&) {
            if (auto self = weak.lock()) self->pageFailed();
        });
    setRequest(request, kWeiboFeedsRequestKey);
}

void WeiboRootViewController::pageLoaded(const Value& maxmid, const Value& statuses) {
    // An answer without a list (an error page, a reply that is not JSON) is a failed page: it
    // must not empty the list.
    if (!statuses.isArray()) {
        pageFailed();
        return;
    }
    // An empty maxmid starts a fresh list. An older page appends to the list, or starts one if
    // select has cleared it in the meantime.
    if (maxmid.isNil() || !recordList_) recordList_.emplace();
    for (const Value& status : *statuses.array()) recordList_->push_back(status);
    tableView()->reloadData();
    // updateFinished ends the pull-down state; pageFailed calls it too, so both paths end the
    // update.
    tableView()->updateFinished();
}

void WeiboRootViewController::pageFailed() {
    // The rows are not touched, so a failed refresh keeps what was shown.
    showMessageAndFadeOut(NSLocalizedString(kWeiboRootNetworkFailed));
    tableView()->updateFinished();
}

void WeiboRootViewController::BigViewSelected(const Value& status) {
    if (auto navigation = navigationController())
        navigation->pushViewController(WeiboTextViewController::create(status), true);
}

// Tapping an avatar filters to that status's author only when the author is an entry in the menu;
// otherwise nothing changes.
void WeiboRootViewController::AvatarViewSelected(const Value& status) { selectWithUid(status["user"]["id"]); }

int WeiboRootViewController::numberOfRowsInSection(UITableView&, int) {
    // An absent list, before the first page or just after select, reports zero rows. The two
    // methods below rely on this, because they index recordList_ without checking it.
    return recordList_ ? static_cast<int>(recordList_->size()) : 0;
}

std::shared_ptr<UITableViewCell> WeiboRootViewController::cellForRowAtIndexPath(UITableView&,
                                                                                const NSIndexPathRef& indexPath) {
    // at() uses the row index and relies on the table asking only for rows below
    // numberOfRowsInSection.
    const Value& status = recordList_->at(static_cast<size_t>(indexPath->row()));
    auto cell = WeiboCell::create(UITableViewCellStyleDefault, "cell", status);
    cell->showcelldetailWithDictionary(status);
    auto self = selfAs<WeiboRootViewController>();
    // The controller becomes both delegates, so a tap on the row reaches BigViewSelected and a tap
    // on the avatar reaches AvatarViewSelected.
    cell->setWeiboDelegate(self);
    cell->avatarView->setAvatarDelegate(self);
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    return cell;
}

CGFloat WeiboRootViewController::heightForRowAtIndexPath(UITableView&, const NSIndexPathRef& indexPath) {
    // The height is computed from the same record the cell shows, so both methods must index
    // recordList_ the same way.
    return WeiboCell::heightForStatus(recordList_->at(static_cast<size_t>(indexPath->row())));
}

}  // namespace app::weibo
