/*
 * Shows one status's comments in a table fed by paged requests. update asks for the newest page
 * and loadMore for the page after the last comment's id. Both go through loadCommentWithMaxcid,
 * whose reply lands in pageLoaded, which replaces or extends the list depending on whether a
 * cursor was passed. The table's hasMore flag decides whether a load-more row follows the
 * comments. Callbacks hold the screen weakly, so a reply arriving after the screen is gone is
 * dropped.
 */
#include "src/app/weibo/WeiboCommentViewController.h"

#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UINavigationItem.h"
#include "src/app/weibo/WeiboApi.h"
#include "src/app/weibo/WeiboCommentListCell.h"
#include "src/app/weibo/WeiboShareViewController.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/common/http/HttpRequest.h"

namespace app::weibo {

using namespace platform::ui;
using platform::Value;

namespace {

// A page this full may have a next one.
constexpr size_t kWeiboCommentsFullPage = 10;
constexpr double kWeiboMoreRowHeight = 32;

}  // namespace

std::shared_ptr<WeiboCommentViewController> WeiboCommentViewController::create(Value status) {
    auto screen = make<WeiboCommentViewController>();
    screen->status_ = std::move(status);
    return screen;
}

void WeiboCommentViewController::viewDidLoad() {
    AppBaseTableViewController::viewDidLoad();
    setTitle(NSLocalizedString("Comments"));
    navigationItem()->setRightBarButtonItem(common::ext::createBarButtonItem(
        NSLocalizedString("Comment"),
        TargetAction(selfAs<WeiboCommentViewController>(), &WeiboCommentViewController::addComment)));
    tableView()->supportPullDown(true);
}

void WeiboCommentViewController::viewDidAppear(bool animated) {
    AppBaseTableViewController::viewDidAppear(animated);
    tableView()->startUpdate();
}

// A nil cursor marks a refresh, which pageLoaded answers by starting the list anew.
void WeiboCommentViewController::update() { loadCommentWithMaxcid(Value()); }

void WeiboCommentViewController::loadMore() {
    if (!comments_ || comments_->empty()) return;
    const Value id = comments_->back()["id"];
    if (id.isNil() || id.isNull()) return;
    // A string id is passed as it is and any other id as its description text, so a numeric id
    // becomes a text cursor.
    loadCommentWithMaxcid(Value(id.isString() ? id.str() : id.description()));
}

void WeiboCommentViewController::loadCommentWithMaxcid(const Value& maxcid) {
    std::weak_ptr<WeiboCommentViewController> weak = selfAs<WeiboCommentViewController>();
    auto request = WeiboApi::loadCommentsWithMid(
        status_["id"], maxcid,
        [weak, maxcid](const Value& page) {
            if (auto self = weak.lock()) self->pageLoaded(maxcid, page);
        },
        [weak](const platform::ErrorRef&) {
            if (auto self = weak.lock()) self->pageFailed();
        });
    // Storing under the shared key lets a newer request replace an older one that is still
    // running.
    setRequest(request, kWeiboCommentsRequestKey);
}

void WeiboCommentViewController::pageLoaded(const Value& maxcid, const Value& page) {
    // The load-more row is cleared first and turned back on only for a full page: 10 comments set
    // it, 9 leave it off.
    tableView()->setHasMore(false);
    const size_t count = page.isArray() ? page.array()->count() : 0;
    if (count > 0) {
        // A refresh replaces the list only when it brought comments, so an empty page keeps the
        // rows already shown.
        if (maxcid.isNil() || !comments_) comments_.emplace();
        if (count >= kWeiboCommentsFullPage) tableView()->setHasMore(true);
        for (const Value& comment : *page.array()) comments_->push_back(comment);
    }
    if (!comments_ || comments_->empty()) showMessageAndFadeOut(NSLocalizedString("There is no record yet..."));
    tableView()->reloadData();
    tableView()->updateFinished();
}

void WeiboCommentViewController::pageFailed() {
    showMessageAndFadeOut(NSLocalizedString("Network connection failed!"));
    tableView()->updateFinished();
}

void WeiboCommentViewController::addComment() {
    auto compose = WeiboShareViewController::create(status_);
    compose->setPostType(kWeiboPostComment);
    presentViewController(common::ext::XUINavigationController::create(compose), true);
}

bool WeiboCommentViewController::hasMore() const { return tableView() && tableView()->hasMore(); }

int WeiboCommentViewController::numOfRows() const {
    // The one extra row at the end is the table's load-more cell while a next page may exist.
    return static_cast<int>(comments_ ? comments_->size() : 0) + (hasMore() ? 1 : 0);
}

std::shared_ptr<UITableViewCell> WeiboCommentViewController::cellForRowAtIndexPath(UITableView& table,
                                                                                   const NSIndexPathRef& indexPath) {
    const auto row = static_cast<size_t>(indexPath->row());
    // Any row past the comments gets the load-more cell, including rows asked for before any
    // comments have arrived.
    if (!comments_ || row >= comments_->size()) return tableView()->moreCell();
    auto cell = std::dynamic_pointer_cast<WeiboCommentListCell>(
        table.dequeueReusableCellWithIdentifier(kWeiboCommentCellIdentifier));
    if (!cell) cell = WeiboCommentListCell::create();
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    cell->setComment(comments_->at(row));
    return cell;
}

CGFloat WeiboCommentViewController::heightForRowAtIndexPath(UITableView&, const NSIndexPathRef& indexPath) {
    const auto row = static_cast<size_t>(indexPath->row());
    if (!comments_ || row >= comments_->size()) return kWeiboMoreRowHeight;
    return WeiboCommentListCell::heightForComment(comments_->at(row));
}

}  // namespace app::weibo
