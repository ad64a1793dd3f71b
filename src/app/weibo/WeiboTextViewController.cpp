/*
 * Shows one status in full. viewDidLoad builds a header with the author and a scroll view under
 * it, and loadContent asks for the status by its "id" then and again each time the screen appears.
 * Each record that arrives goes through setStatus, which clears the scroll view and lays
 * everything out top to bottom: the text, then a picture or the forwarded status in a tinted box,
 * then the two buttons, then the time and source. Each placement returns the top for the next one.
 * The header and buttons lead to the author's profile, the comment list, or a forward composer.
 */
#include "src/app/weibo/WeiboTextViewController.h"

#include <cmath>

#include "platform/foundation/Format.h"
#include "platform/ui/CALayer.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIScrollView.h"
#include "src/app/weibo/WeiboApi.h"
#include "src/app/weibo/WeiboCell.h"
#include "src/app/weibo/WeiboCommentViewController.h"
#include "src/app/weibo/WeiboShareViewController.h"
#include "src/app/weibo/WeiboText.h"
#include "src/app/weibo/WeiboUserHeaderView.h"
#include "src/app/weibo/WeiboUserInfoViewController.h"
#include "src/app/weibo/WeiboViews.h"
#include "src/common/ext/BPhotoScrollView.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/common/http/HttpRequest.h"

namespace app::weibo {

using namespace platform::ui;
using platform::Value;

namespace {

constexpr double kDetailHeaderHeight = 60;
constexpr double kDetailTextLeft = 15;
constexpr double kDetailTextTop = 10;
constexpr double kDetailTextWidth = 290;
constexpr double kDetailGap = 10;

std::shared_ptr<common::ext::BPhotoScrollView> detailPicture(double left, double top, const Value& record) {
    // Pictures are a fixed 120 by 90. placePicture and placeForwarded both count on that 90 in the
    // tops they return.
    return weiboPicture(CGRectMake(left, top, 120, 90), record);
}

}  // namespace

std::shared_ptr<WeiboTextViewController> WeiboTextViewController::create(Value status) {
    // Until a reply reaches setStatus, the status passed in fills only the header; the scroll view
    // stays empty.
    auto screen = make<WeiboTextViewController>();
    screen->status_ = std::move(status);
    return screen;
}

void WeiboTextViewController::viewDidLoad() {
    AppBaseViewController::viewDidLoad();
    setTitle(NSLocalizedString("Detail"));
    const CGRect content = frame();
    header_ = WeiboUserHeaderView::create(CGRectMake(0, 0, content.size.width, kDetailHeaderHeight));
    header_->setUserInfo(status_["user"]);
    header_->addTarget(TargetAction(selfAs<WeiboTextViewController>(), &WeiboTextViewController::viewUserInfo),
                       UIControlEventTouchUpInside);
    header_->setBackgroundColor(UIColor::whiteColor());
    auto& layer = header_->layer();
    layer->setShadowColor(UIColor::colorWithWhite(0, 0.3));
    layer->setShadowOffset(CGSizeMake(0, 1));
    layer->setShadowOpacity(1);
    layer->setShadowRadius(1);
    // The scroll view starts one point below the header, and the header is added after it, so the
    // header and its shadow draw on top.
    scrollView_ = UIScrollView::create(
        CGRectMake(0, kDetailHeaderHeight + 1, content.size.width, content.size.height - kDetailHeaderHeight));
    scrollView_->setAlwaysBounceVertical(true);
    view()->addSubview(scrollView_);
    view()->addSubview(header_);
    loadContent();
}

void WeiboTextViewController::viewDidAppear(bool animated) {
    AppBaseViewController::viewDidAppear(animated);
    // Each appearance requests the status again, so the counts on the buttons come from the latest
    // reply.
    loadContent();
}

void WeiboTextViewController::loadContent() {
    std::weak_ptr<WeiboTextViewController> weak = selfAs<WeiboTextViewController>();
    auto request = WeiboApi::loadStatusWithMid(
        status_["id"],
        [weak](const Value& record) {
            auto self = weak.lock();
            // A reply that is not a dictionary is ignored. There is no failure handler, so a
            // failed load also leaves the current layout.
            if (self && record.isDictionary()) self->setStatus(record);
        },
        nullptr);
    setRequest(request, kWeiboStatusRequestKey);
}

void WeiboTextViewController::setStatus(const Value& status) {
    status_ = status;
    // Before the view loads, setStatus only stores the record.
    if (!scrollView_) return;
    // The subview list is copied before views are removed from it. Clearing it lets setStatus run
    // once per reply without stacking views.
    for (const auto& subview : std::vector<UIViewRef>(scrollView_->subviews())) subview->removeFromSuperview();
    header_->setUserInfo(status_["user"]);
    auto self = selfAs<WeiboTextViewController>();
    auto commentButton =
        common::ext::createTextButton(CGRectMake(0, 0, 100, 36), platform::fmt("评论:%@", status_["comments_count"]),
                                      TargetAction(self, &WeiboTextViewController::comment));
    auto forwardButton =
        common::ext::createTextButton(CGRectMake(0, 0, 100, 36), platform::fmt("转发:%@", status_["reposts_count"]),
                                      TargetAction(self, &WeiboTextViewController::repost));
    auto source = weiboLabel(UIFont::boldSystemFontOfSize(14), UIColor::blackColor(), NSTextAlignmentRight, 1,
                             NSLineBreakByCharWrapping);
    source->setText(weiboSourceLine(status_["source"]));
    auto time = weiboLabel(UIFont::systemFontOfSize(14), UIColor::blackColor(), NSTextAlignmentLeft, 1,
                           NSLineBreakByTruncatingTail);
    time->setText(WeiboCell::settime(status_["created_at"]));
    // Example: text measuring 44 points runs from 10 to 54. With neither a picture nor a forward,
    // the buttons sit at 64, the time and source at 64 + 36 + 10 = 110, and the content height is
    // 136.
    const std::string body = weiboText(status_["text"]);
    const double h = weiboTextHeight(body, kDetailTextWidth);
    auto text = weiboLabel(UIFont::boldSystemFontOfSize(18), UIColor::blackColor(), NSTextAlignmentLeft, 0,
                           NSLineBreakByCharWrapping);
    text->setText(body);
    text->setFrame(CGRectMake(kDetailTextLeft, kDetailTextTop, kDetailTextWidth, h));
    scrollView_->addSubview(text);
    const double textBottom = kDetailTextTop + h;
    double buttonsTop = textBottom + kDetailGap;
    // A picture on the status itself takes precedence; the forwarded status is shown only when
    // there is no picture.
    if (weiboHas(status_, "thumbnail_pic")) buttonsTop = placePicture(status_, textBottom);
    else if (weiboHas(status_, "retweeted_status"))
        buttonsTop = placeForwarded(status_["retweeted_status"], textBottom, kDetailTextLeft, kDetailTextWidth);
    const double textRight = kDetailTextLeft + kDetailTextWidth;
    commentButton->setFrame(CGRectMake(kDetailTextLeft, buttonsTop, 100, 36));
    forwardButton->setFrame(CGRectMake(textRight - 100, buttonsTop, 100, 36));
    const double timeTop = buttonsTop + 36 + kDetailGap;
    time->setFrame(CGRectMake(kDetailTextLeft, timeTop, 150, 16));
    source->setFrame(CGRectMake(textRight - 150, timeTop, 150, 16));
    common::ext::addSubviews(*scrollView_, {commentButton, forwardButton, time, source});
    scrollView_->setContentSize(CGSizeMake(320, timeTop + 16 + kDetailGap));
}

double WeiboTextViewController::placePicture(const Value& record, double top) {
    const double left = scrollView_->bounds().size.width / 2 - 100;
    scrollView_->addSubview(detailPicture(left, top + kDetailGap, record));
    // Returns the picture's gap, its 90 points and another gap. For example, a text bottom of 54
    // puts the buttons at 164.
    return top + kDetailGap + 90 + kDetailGap;
}

double WeiboTextViewController::placeForwarded(const Value& forwarded, double top, double textLeft, double textWidth) {
    const std::string body = weiboText(forwarded["text"]);
    const double rh = weiboTextHeight(body, textWidth - 15);
    // The box is added before the text and the picture, so they draw on it. Its frame is set last,
    // once boxBottom is known.
    auto box = UIView::create();
    box->setBackgroundColor(weiboBoxColor());
    scrollView_->addSubview(box);
    auto text = weiboLabel(UIFont::systemFontOfSize(18), UIColor::blackColor(), NSTextAlignmentLeft, 0,
                           NSLineBreakByCharWrapping);
    text->setBackgroundColor(weiboBoxColor());
    text->setText(body);
    text->setFrame(CGRectMake(textLeft + 5, top + 5, 280, rh));
    scrollView_->addSubview(text);
    // Example: top 54 and forwarded text height 40 put the text at 59 and the box bottom at 109.
    // With a picture at 109, the box bottom moves to 209, and the buttons go 10 below the box
    // bottom.
    double boxBottom = top + 5 + rh + kDetailGap;
    if (weiboHas(forwarded, "thumbnail_pic")) {
        const double left = scrollView_->bounds().size.width / 2 - 100;
        scrollView_->addSubview(detailPicture(left, top + 5 + rh + kDetailGap, forwarded));
        boxBottom = top + 5 + rh + kDetailGap + 90 + kDetailGap;
    }
    box->setFrame(CGRectMake(textLeft + 2, top + 3, textWidth - 7, boxBottom - (top + 3)));
    return boxBottom + kDetailGap;
}

void WeiboTextViewController::viewUserInfo() {
    // Pushes the user the header currently holds, which setStatus refreshes from each reply.
    if (auto navigation = navigationController())
        navigation->pushViewController(WeiboUserInfoViewController::create(header_->userInfo()), true);
}

void WeiboTextViewController::comment() {
    if (auto navigation = navigationController())
        navigation->pushViewController(WeiboCommentViewController::create(status_), true);
}

void WeiboTextViewController::repost() {
    // The composer gets the current status, so hasTarget finds its "id" and the text is prefilled
    // as a forward. It is presented in its own navigation controller rather than pushed.
    auto compose = WeiboShareViewController::create(status_);
    compose->setPostType(kWeiboPostForward);
    presentViewController(common::ext::XUINavigationController::create(compose), true);
}

}  // namespace app::weibo
