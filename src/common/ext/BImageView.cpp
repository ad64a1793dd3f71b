/*
 * Shows a picture in an inner image view, with a caption label and a progress bar laid out over
 * it. An address from setImageURL either loads a local file at once or starts a cached download.
 * The download reports progress to the bar and, when it ends, shows the downloaded file. A tap
 * recogniser sends the stored action later with `object` or the view itself.
 */
#include "src/common/ext/BImageView.h"

#include "platform/network/Url.h"
#include "platform/ui/Perform.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIProgressView.h"
#include "platform/ui/UITapGestureRecognizer.h"
#include "src/common/ext/CachedPictureRequest.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/utils/Functions.h"

namespace common::ext {

using namespace platform::ui;
using common::http::HttpRequest;

namespace {
// The height of the caption strip; with `titleStyle` 1 the picture also loses this height.
constexpr double kImageCaptionHeight = 20;
constexpr UIViewAutoresizing kImageViewFlexibleSize =
    UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
}  // namespace

std::shared_ptr<BImageView> BImageView::create(const CGRect& frame, std::optional<std::string_view> url) {
    auto view = make<BImageView>(frame);
    view->setImageURL(url);
    return view;
}

BImageView::~BImageView() { cancelLoad(); }

void BImageView::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::clearColor());
    // Clipping keeps the picture inside the rounded corners set by setRadius.
    setClipsToBounds(true);
    createSubviews();
}

void BImageView::createSubviews() {
    const CGRect b = bounds();
    imgView_ = UIImageView::create(b);
    imgView_->setAutoresizingMask(kImageViewFlexibleSize);
    imgView_->setClipsToBounds(true);
    imgView_->setContentMode(UIViewContentModeScaleAspectFill);
    addSubview(imgView_);

    // The caption starts with a zero frame; layoutSubviews gives it its place.
    titleLabel_ =
        createLabel(CGRectZero, UIFont::boldSystemFontOfSize(12), nullptr, UIColor::whiteColor(), UIColor::blackColor(),
                    CGSizeMake(0, 1), NSTextAlignmentCenter, 1, NSLineBreakByTruncatingTail);
    titleLabel_->setAutoresizingMask(kImageViewFlexibleSize);
    addSubview(titleLabel_);

    progressView_ = UIProgressView::create(UIProgressViewStyleDefault);
    // This first frame lasts only until the next layout, which moves the bar to 32 points above
    // the bottom.
    progressView_->setFrame(CGRectMake(5, b.size.height - 12, b.size.width - 10, 12));
    progressView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    progressView_->setHidden(true);
    addSubview(progressView_);
}

void BImageView::setFrame(const CGRect& frame) {
    // An unchanged frame returns early and asks for no layout pass.
    if (frame == this->frame()) return;
    UIView::setFrame(frame);
    setNeedsLayout();
}

void BImageView::layoutSubviews() {
    const CGRect b = bounds();
    CGRect r = b;
    // With bounds of 100×120, style 1 and padding 4, the picture is (4, 4, 92, 92) and the caption
    // (0, 100, 100, 20); with any other style, the picture is (4, 4, 92, 112).
    if (titleStyle_ == 1) r.size.height -= kImageCaptionHeight;
    imgView_->setFrame(CGRectInset(r, padding_, padding_));
    titleLabel_->setFrame(CGRectMake(0, b.size.height - kImageCaptionHeight, b.size.width, kImageCaptionHeight));
    progressView_->setFrame(CGRectMake(3, b.size.height - 32, b.size.width - 6, 12));
}

void BImageView::setTitleStyle(int style) {
    titleStyle_ = style;
    setNeedsLayout();
}

void BImageView::setPadding(double padding) {
    padding_ = padding;
    setNeedsLayout();
}

void BImageView::setRadius(double radius) {
    // Both layers are set because the image view clips on its own.
    layer()->setCornerRadius(radius);
    imgView_->layer()->setCornerRadius(radius);
}

void BImageView::setImageURL(std::optional<std::string_view> url) {
    // No address leaves the current picture and any running load as they are.
    if (!url) return;
    std::string escaped = escapePictureAddress(*url);
    // The comparison uses the escaped form, which is the form stored.
    if (imageURL_ && *imageURL_ == escaped) return;
    // For a local path, imageURL_ keeps its old value.
    if (!common::utils::isHttpUrl(escaped)) {
        setImageLocalPath(escaped);
        return;
    }
    imageURL_ = std::move(escaped);
    loadImage();
}

void BImageView::setImageLocalPath(const std::string& path) {
    imageLocalPath_ = path;
    imgView_->setImage(UIImage::imageWithContentsOfFile(path));
}

void BImageView::cancelLoad() {
    if (request_) request_->clearDelegatesAndCancel();
    request_.reset();
}

void BImageView::loadImage() {
    // Any running load is cancelled first, so the view holds at most one request.
    cancelLoad();
    if (!imageURL_) return;
    request_ = makeCachedPictureRequest(platform::net::Url::parse(*imageURL_));
    if (!request_) return;
    // shared_from_this needs the view to be owned by a shared_ptr, as create provides.
    request_->setDelegate(shared_from_this());
    request_->setDownloadProgressDelegate(shared_from_this());
    request_->startAsynchronous();
}

void BImageView::requestFinished(HttpRequest& request) { endLoad(request); }

void BImageView::requestFailed(HttpRequest& request) { endLoad(request); }

void BImageView::endLoad(HttpRequest& request) {
    // A callback from a request that is no longer current is ignored.
    if (&request != request_.get()) return;
    progressView_->setHidden(true);
    // The file is shown after success and after failure alike; with no destination path, the
    // current picture stays.
    if (const std::optional<std::string> path = request.downloadDestinationPath()) setImageLocalPath(*path);
    // This releases the ended request, so a later load with the same address can start fresh.
    cancelLoad();
}

void BImageView::showProgress(bool show) { progressView_->setHidden(!show); }

void BImageView::setProgress(float progress) { progressView_->setProgress(progress); }

void BImageView::addTarget(const TargetAction& action) {
    // An empty action changes nothing; the earlier action and recogniser stay.
    if (action.empty()) return;
    action_ = action;
    auto tap = UITapGestureRecognizer::create(TargetAction(selfAs<BImageView>(), &BImageView::handleTap));
    tap->setNumberOfTapsRequired(1);
    tap->setNumberOfTouchesRequired(1);
    addGestureRecognizer(tap);
}

void BImageView::handleTap(UIGestureRecognizer* recognizer) {
    // Only recognisers in the ended state send the action, and only when an action is kept.
    if (action_.empty() || !recognizer || recognizer->state() != UIGestureRecognizerStateEnded) return;
    // The view itself goes to the action without being kept in `object`: storing it would make
    // the view own itself.
    const platform::ObjectRef argument = object_ ? object_ : shared_from_this();
    performAfterDelay(action_, argument, 0);
}

}  // namespace common::ext
