/*
 * Shows one report record in a layout built in code: picture or video, duration, views, date,
 * author, address and text in a scroll view, over a toolbar with comment, favourite and share
 * controls. create registers the layout if needed. setRecord must come before the view loads,
 * since viewDidLoad fills everything from the record and does little without one. A record with a
 * sid counts the visit with a request and keeps the toolbar, while one without hides the toolbar.
 * The share methods build the title, the HTML email body and the short text from the record.
 */
#include "src/app/report/screens/ReportDetailViewController.h"

#include <algorithm>

#include "platform/foundation/Format.h"
#include "platform/foundation/Utf.h"
#include "platform/network/Url.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINib.h"
#include "platform/ui/UIScrollView.h"
#include "src/app/core/BQueue.h"
#include "src/app/core/Utils.h"
#include "src/app/media/ShareEmailFrame.h"
#include "src/app/media/player/VideoPlayerController.h"
#include "src/app/report/ReportQueue.h"
#include "src/app/report/ReportUtils.h"
#include "src/app/report/map/BCalloutMapAnnotationView.h"
#include "src/app/report/screens/ReportBaseViewController.h"
#include "src/app/report/screens/ReportRecordCell.h"
#include "src/common/ext/BPhotoScrollView.h"
#include "src/common/ext/BToolBar.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/ext/XUILabel.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/utils/Functions.h"

namespace app::report {

using namespace platform::ui;

namespace {

// The share email title keeps this many UTF-16 units of the report text.
constexpr size_t kReportTitleUnits = 10;
constexpr CGFloat kReportToolbarHeight = 44;
constexpr CGFloat kReportContentGap = 10;
constexpr const char* kReportViewAction = "view";

std::shared_ptr<UILabel> reportDetailLabel(const CGRect& frame, NSTextAlignment alignment) {
    auto label = UILabel::create(frame);
    label->setFont(UIFont::systemFontOfSize(13));
    label->setTextColor(UIColor::colorWithWhite(0.4, 1));
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextAlignment(alignment);
    return label;
}

// The layout is built at 320 by 416 and stretches by autoresizing; the scroll view takes the 372
// points above the 44-point toolbar.
std::shared_ptr<UIView> reportDetailBuildLayout(ReportDetailViewController& owner) {
    auto self = owner.selfAs<ReportDetailViewController>();
    auto root = UIView::create(CGRectMake(0, 0, 320, 416));
    root->setBackgroundColor(UIColor::whiteColor());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    owner.scrollView = UIScrollView::create(CGRectMake(0, 0, 320, 416 - kReportToolbarHeight));
    owner.scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(owner.scrollView);

    owner.photoView = common::ext::BPhotoScrollView::create(CGRectMake(10, 10, 300, 200));
    owner.photoView->setBackgroundColor(UIColor::colorWithWhite(0.92, 1));
    // The centre of the 60-point play button, (160, 110), is the photo's centre.
    owner.playBtn = common::ext::createImageButton(CGRectMake(130, 80, 60, 60), std::string_view("play_btn"));
    // Falls back to a plain button when the image button cannot be made, so playBtn is never null.
    if (!owner.playBtn) owner.playBtn = UIButton::create(CGRectMake(130, 80, 60, 60));
    owner.playBtn->setHidden(true);
    owner.playBtn->addTarget(TargetAction(self, &ReportDetailViewController::preView), UIControlEventTouchUpInside);
    owner.durLabel = reportDetailLabel(CGRectMake(10, 216, 150, 18), NSTextAlignmentLeft);
    owner.viewLabel = reportDetailLabel(CGRectMake(160, 216, 150, 18), NSTextAlignmentRight);
    owner.dateLabel = reportDetailLabel(CGRectMake(10, 236, 150, 18), NSTextAlignmentLeft);
    owner.userLabel = reportDetailLabel(CGRectMake(160, 236, 150, 18), NSTextAlignmentRight);
    owner.addrLabel = common::ext::XUILabel::create(CGRectMake(10, 258, 300, 18));
    owner.addrLabel->setFont(UIFont::systemFontOfSize(13));
    owner.addrLabel->setTextColor(UIColor::colorWithWhite(0.3, 1));
    owner.addrLabel->setNumberOfLines(0);
    owner.contentLabel = common::ext::XUILabel::create(CGRectMake(10, 286, 300, 22));
    owner.contentLabel->setNumberOfLines(0);
    common::ext::addSubviews(*owner.scrollView,
                             {owner.photoView, owner.playBtn, owner.durLabel, owner.viewLabel, owner.dateLabel,
                              owner.userLabel, owner.addrLabel, owner.contentLabel});

    owner.toolbar = common::ext::BToolBar::create(CGRectMake(0, 416 - kReportToolbarHeight, 320, kReportToolbarHeight));
    owner.toolbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    owner.addCommentButton = reportBarButton(8, false, NSLocalizedString("Add Comment"),
                                             TargetAction(self, &ReportDetailViewController::addComment));
    // The favourite control shows only its star ("fav" / "fav_0"), set by the base.
    owner.favButton = UIButton::buttonWithType(UIButtonTypeCustom);
    owner.favButton->setFrame(CGRectMake(180, 6, 32, 32));
    owner.favButton->addTarget(TargetAction(self, &ReportDetailViewController::addFav), UIControlEventTouchUpInside);
    owner.shareButton =
        reportBarButton(312, true, NSLocalizedString("Share"), TargetAction(self, &ReportDetailViewController::share));
    for (const auto& button : {owner.addCommentButton, owner.favButton, owner.shareButton})
        owner.toolbar->addSubview(button);
    root->addSubview(owner.toolbar);
    return root;
}

// The label as high as its text needs at its width; `grow` never lets it shrink.
void reportFitHeight(UILabel& label, bool growOnly) {
    CGRect f = label.frame();
    // 100000 serves as an unbounded height, so the text alone sets the height.
    const CGFloat needed = label.sizeThatFits(CGSizeMake(f.size.width, 100000)).height;
    // With growOnly the label keeps at least its frame height, so a one-line address stays 18
    // high.
    f.size.height = growOnly ? std::max(f.size.height, needed) : needed;
    label.setFrame(f);
}

}  // namespace

// ---- text helpers ----

std::string reportPrefixUtf16(const std::string& text, size_t units) {
    // substr counts bytes, so the UTF-16 count is first turned into a byte offset in the UTF-8
    // text.
    return text.substr(0, platform::utf::byteOffsetOfUtf16Index(text, units));
}

// ---- creation ----

void ReportDetailViewController::registerNib() { UINib::registerScreenNib(kReportDetailNib, &reportDetailBuildLayout); }

std::shared_ptr<ReportDetailViewController> ReportDetailViewController::create() {
    // Registering here lets create work even if registerReportClasses has not run.
    UINib::registerIfMissing(kReportDetailNib, &registerNib);
    return UIViewController::makeWithNib<ReportDetailViewController>(kReportDetailNib);
}

void ReportDetailViewController::setRecord(ReportRecordRef record) {
    // This screen keeps its own reference in addition to the one handed to the base.
    reportRecord_ = record;
    AddActionViewController::setRecord(std::move(record));
}

// ---- loading ----

void ReportDetailViewController::viewDidLoad() {
    AddActionViewController::viewDidLoad();
    setTitle(NSLocalizedString("Detail"));
    setMod("report");
    // Without a record, the labels keep their empty layout.
    if (!reportRecord_) return;
    showAuthorAndViews();
    // Only a record with a non-empty sid is counted and keeps the toolbar.
    if (reportRecord_->sid && !reportRecord_->sid->empty()) countView();
    else hideToolbar();
    showPicture();
    const std::optional<std::string> video = reportRecord_->video();
    if (video && !video->empty()) showVideo();
    // pubdate is cast to whole seconds before formatting; without one, the label is cleared.
    dateLabel->setText(reportRecord_->pubdate
                           ? core::Utils::format("yyyy-MM-dd HH:mm", static_cast<int64_t>(*reportRecord_->pubdate))
                           : std::string());
    layoutTexts();
}

void ReportDetailViewController::showAuthorAndViews() {
    userLabel->setText(platform::fmt("上传者: %@", reportAuthor(*reportRecord_)));
    // The count as received: this visit is counted by the backend, not shown.
    viewLabel->setText(platform::fmt("%@: %d", NSLocalizedString("已观看"), reportRecord_->views));
}

void ReportDetailViewController::countView() {
    addViewCommentButton();
    // The record's own count rises after the label was set, so the page keeps the received number;
    // the request carries the "view" action for this sid.
    reportRecord_->views += 1;
    auto request = ReportCalls::viewRecord(*reportRecord_->sid, std::string(kReportViewAction), {}, {});
    setRequest(request, "statis");
}

void ReportDetailViewController::hideToolbar() {
    toolbar->setHidden(true);
    CGRect f = scrollView->frame();
    // The scroll view takes over the toolbar's 44 points, growing from 372 to 416.
    f.size.height += toolbar->frame().size.height;
    scrollView->setFrame(f);
}

void ReportDetailViewController::showPicture() {
    photoView->setContentMode(UIViewContentModeScaleAspectFit);
    photoView->setCanShowFullScreen(true);
    // A picture that is neither an http URL nor a media file path is passed on as none.
    photoView->setBigPic(showablePicture(reportRecord_->pic()));
    photoView->setSmallPic(showablePicture(reportRecord_->thumbnail()));
}

void ReportDetailViewController::showVideo() {
    // The duration is truncated to whole seconds, so 12.9 shows as 12 seconds.
    const int seconds = static_cast<int>(reportRecord_->duration());
    durLabel->setText(platform::fmt("%@: %@", NSLocalizedString("Duration"),
                                    core::Utils::formatToTime(static_cast<int64_t>(seconds))));
    playBtn->setHidden(false);
    // Tapping the photo plays the video instead of opening it full screen.
    photoView->setCanShowFullScreen(false);
    photoView->addTarget(TargetAction(selfAs<ReportDetailViewController>(), &ReportDetailViewController::preView),
                         UIControlEventTouchUpInside);
}

// The address grows with its text, the text follows it, and the page ends with the text.
void ReportDetailViewController::layoutTexts() {
    addrLabel->setVerticalAlignment(0);
    const std::optional<std::string>& addr = reportRecord_->addr;
    // A missing or empty address shows as "--".
    addrLabel->setText(addr && !addr->empty() ? *addr : std::string("--"));
    reportFitHeight(*addrLabel, true);
    contentLabel->setFont(UIFont::systemFontOfSize(18));
    contentLabel->setText(reportRecord_->content.value_or(""));
    CGRect f = contentLabel->frame();
    // The text starts 10 below the address: an address at 258 grown to 36 high puts the text at
    // 304.
    f.origin.y = addrLabel->frame().origin.y + addrLabel->frame().size.height + kReportContentGap;
    contentLabel->setFrame(f);
    reportFitHeight(*contentLabel, false);
    const CGRect c = contentLabel->frame();
    // The page ends at the bottom of the text, at the scroll view's current width.
    scrollView->setContentSize(CGSizeMake(scrollView->frame().size.width, c.origin.y + c.size.height));
}

// ---- media ----

std::optional<std::string> ReportDetailViewController::showablePicture(const std::optional<std::string>& picture) {
    if (common::utils::isHttpUrl(picture) || ReportUtils::isMediaFilePath(picture)) return picture;
    return std::nullopt;
}

std::optional<platform::net::Url> ReportDetailViewController::playableVideoUrl(
    const std::optional<std::string>& video) {
    // An http address is parsed as a URL and a media file path becomes a file URL; anything else
    // gives none, and preView then does nothing.
    if (common::utils::isHttpUrl(video)) return platform::net::Url::parse(*video);
    if (ReportUtils::isMediaFilePath(video)) return platform::net::Url::fileUrl(*video);
    return std::nullopt;
}

void ReportDetailViewController::preView(platform::Object*) {
    if (!reportRecord_) return;
    std::optional<platform::net::Url> url = playableVideoUrl(reportRecord_->video());
    auto navigation = navigationController();
    if (!url || !navigation) return;
    // The player is presented from the navigation controller, not from this screen.
    navigation->presentViewController(media::VideoPlayerController::createWithVideoURL(std::move(url)), true);
}

// ---- favourites ----

bool ReportDetailViewController::isFavorite() {
    // A record without a sid is never a favourite.
    if (!reportRecord_ || !reportRecord_->sid || reportRecord_->sid->empty()) return false;
    return ReportQueue::getFavoriteBySid(*reportRecord_->sid) != nullptr;
}

void ReportDetailViewController::addFav(platform::Object*) {
    if (!reportRecord_ || !reportRecord_->sid || reportRecord_->sid->empty()) return;
    // Acts as a toggle; each message shows only when its store change succeeds, and the button is
    // refreshed either way.
    if (isFavorite()) {
        // Every row of the sid: a favourite stored twice must not come back.
        if (core::BQueue::removeByDomain(platform::Value(kReportFavoriteDomain), platform::Value(*reportRecord_->sid)))
            showMessageAndFadeOut(NSLocalizedString("Removed from favorite!"));
    } else if (ReportQueue::addFavoriteRecord(*reportRecord_)) {
        showMessageAndFadeOut(NSLocalizedString("Added to favorite!"));
    }
    updateFavButton();
}

// ---- share texts ----

std::optional<std::string> ReportDetailViewController::shareEmailTitle() {
    std::string title = reportRecord_ ? reportRecord_->content.value_or("") : std::string();
    // A 15-unit text keeps its first 10 units plus "..."; a text of 10 units or fewer stays whole.
    if (platform::utf::utf16Length(title) > kReportTitleUnits)
        title = platform::fmt("%@...", reportPrefixUtf16(title, kReportTitleUnits));
    return platform::fmt("%@ - %@", NSLocalizedString("Share via Bromwell"), title);
}

std::optional<std::string> ReportDetailViewController::shareEmailContent() {
    if (!reportRecord_) return std::nullopt;
    std::string body =
        platform::fmt("<p><img width='240px' src='%@'/></p>", media::htmlEscape(reportRecord_->pic().value_or("")));
    const std::optional<std::string> video = reportRecord_->video();
    // Only an http video gets a video tag; a local file path is left out of the email.
    if (common::utils::isHttpUrl(video))
        body = platform::fmt("%@<p><video width='240px' src='%@'></video></p>", body, media::htmlEscape(*video));
    body = platform::fmt("%@<p>%@</p>", body, media::htmlEscape(reportRecord_->content.value_or("")));
    return media::shareEmailFrame(NSLocalizedString("Report"), body);
}

std::optional<std::string> ReportDetailViewController::shareContent() {
    const std::string content = reportRecord_ ? reportRecord_->content.value_or("") : std::string();
    // The text is wrapped in brackets, so an empty text gives "[]".
    return platform::fmt("//%@ %@  [%@]", NSLocalizedString("I am watching report"), platform::fmt("[%@]", content),
                         NSLocalizedString("via VardaForiPhone"));
}

}  // namespace app::report
