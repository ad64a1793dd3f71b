/*
 * Runs the publish-photo dialog. The model opens it, after a login when there is no session, and
 * builds the content view. It then fills in the user's name and avatar and sends the upload
 * through the facade, whose callbacks return to the same model. The content holds the model weakly
 * and forwards its buttons and caption edits to it, while the model holds the content strongly in
 * internal_. Upload state moves through tips, isLoading and wasLoaded, then dialogShowLoadingView.
 * Once this dialog's loading view hides, the dialog dismisses itself.
 */
#include "src/sns/clients/renren/RenrenPublishPhoto.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Utf.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "src/sns/clients/renren/Renren.h"
#include "src/sns/clients/renren/RenrenApiParams.h"
#include "src/sns/clients/renren/RenrenError.h"
#include "src/sns/clients/renren/RenrenGlobalStyle.h"
#include "src/sns/clients/renren/RenrenImageView.h"
#include "src/sns/clients/renren/RenrenResponseItems.h"

namespace sns::clients::renren {

using namespace platform::ui;
using platform::Value;

// ---- model ----

RenrenPublishPhotoDialogModel::RenrenPublishPhotoDialogModel(std::shared_ptr<Renren> renren)
    : RenrenDialogModel(std::move(renren)) {
    title = "上传照片至人人";
    closeEnable = true;
}

std::shared_ptr<RenrenPublishPhotoDialogModel> RenrenPublishPhotoDialogModel::modelWithRenren(
    std::shared_ptr<Renren> renren) {
    return std::make_shared<RenrenPublishPhotoDialogModel>(std::move(renren));
}

// Without a session the view is left waiting and the model is handed to the authorization as its
// receiver. The login outcomes then reach renrenDidLogin, renrenDialogDidCancel or
// renrenLoginFailWithError, which tell the view whether authorization succeeded. With a session
// the view is shown at once. Either way the same view is returned.
std::shared_ptr<RenrenDialogView> RenrenPublishPhotoDialogModel::open(const std::shared_ptr<Renren>& renren,
                                                                      const UIImageRef& photo,
                                                                      const std::string& caption) {
    auto model = modelWithRenren(renren);
    model->photo = photo;
    model->caption = caption;
    auto view = RenrenDialogView::dialogViewWithModel(model);
    if (!renren->isSessionValid()) {
        view->waitForRenrenAuthorize();
        renren->authorizationWithPermisson({"photo_upload"}, model);
        return view;
    }
    view->show(true);
    return view;
}

// Each call builds a fresh content view and replaces internal_. The counter is refreshed after the
// preset caption is placed, so it matches that text before any edit. The name and avatar are
// filled from what the model already knows, or asked for.
std::shared_ptr<UIView> RenrenPublishPhotoDialogModel::dialogInternal() {
    internal_ = RenrenPublishPhotoInternal::create(selfAs<RenrenPublishPhotoDialogModel>());
    internal_->captionTextView()->setText(caption);
    internal_->photoImageView()->setImage(photo);
    internal_->setCaptionLimitTips();
    setInteralUserInfo();
    return internal_;
}

// Called from dialogInternal, before the dialog appears, and again once the user information
// arrives. Both the name and the head address must be non-empty to fill the content. Otherwise a
// users request goes out, and its answer comes back through renrenRequestDidReturnResponse.
void RenrenPublishPhotoDialogModel::setInteralUserInfo() {
    if (!internal_) return;
    if (!userName.empty() && !headUrl.empty()) {
        internal_->userNameLabel()->setText(userName);
        // The address is compared first, so an equal address is not set on the avatar view a
        // second time.
        if (internal_->headImageView()->imageUrl() != headUrl) internal_->headImageView()->setImageUrl(headUrl);
        return;
    }
    requestUserInfo();
}

void RenrenPublishPhotoDialogModel::requestUserInfo() {
    renren()->getUsersInfo(std::make_shared<RenrenUserInfoRequestParam>(), selfAs<RenrenPublishPhotoDialogModel>());
}

// The caption is taken from the text view when the content exists, else the stored caption is
// used. The limit counts UTF-16 units: a caption of 140 units goes on, one of 141 gets the alert
// and nothing is sent.
void RenrenPublishPhotoDialogModel::upload() {
    if (internal_) caption = internal_->captionTextView()->text();
    if (platform::utf::utf16Length(caption) > kRenrenCaptionLimit) {
        UIAlertView::create("提示", "照片描述不能超过140字符", nullptr, "确定")->show();
        return;
    }
    // The loading state is set and shown before the request starts. The success or failure
    // handlers later switch it to loaded with their own tips.
    tips = "上传中...";
    isLoading = true;
    wasLoaded = false;
    dialogShowLoadingView();
    auto param = std::make_shared<RenrenPublishPhotoRequestParam>();
    param->caption = caption;
    param->imageFile = photo;
    renren()->publishPhoto(param, selfAs<RenrenPublishPhotoDialogModel>());
}

void RenrenPublishPhotoDialogModel::cancel() {
    if (auto view = dialogView()) view->dismiss(true);
}

// wasLoaded together with isLoading off marks a finished load. When that loading view later hides,
// dialogLoadingViewWasHidden dismisses the dialog.
void RenrenPublishPhotoDialogModel::uploadSuccess() {
    tips = "上传成功";
    isLoading = false;
    wasLoaded = true;
    dialogShowLoadingView();
}

void RenrenPublishPhotoDialogModel::uploadFail() {
    tips = "上传失败";
    isLoading = false;
    wasLoaded = true;
    dialogShowLoadingView();
}

// Only this model's own dialog view is dismissed; a loading view hidden on any other view is
// ignored.
void RenrenPublishPhotoDialogModel::dialogLoadingViewWasHidden(RenrenDialogView& view) {
    if (&view == dialogView().get()) view.dismiss(true);
}

std::string RenrenPublishPhotoDialogModel::messageForError(const platform::ErrorRef& error) {
    // A null error counts as code 0 and falls to the default, the client's localized description.
    // Only the five listed codes get their own text.
    switch (error ? error->code() : 0) {
        case 20100: return "您所选择的相册已删除，请重新选择相册";
        case 20101: return "上传照片失败，请稍后重试";
        case 20102: return "暂不支持此格式照片，请重新选择（20102）";
        case 20103: return "暂不支持此格式照片，请重新选择（20103）";
        case 20105: return "请输入相册密码";
        default: return RenrenError::localizedDescription(error);
    }
}

// Every error is logged. An error in the Renren domain whose REST method is not photos.upload,
// such as the user-information call, stops here with no alert. Null errors and errors of other
// domains go on to hide the loading view and show the message.
void RenrenPublishPhotoDialogModel::dealWithError(const platform::ErrorRef& error) {
    platform::logf("Upload Photo Dialog View Error:%@", RenrenError::localizedDescription(error));
    if (error && error->domain() == kRenrenErrorDomain && RenrenError::methodForRestApi(error) != "photos.upload")
        return;
    dialogHideLoadingView();
    UIAlertView::create("", messageForError(error), nullptr, "确定")->show();
}

// ---- the facade's outcomes ----

void RenrenPublishPhotoDialogModel::renrenDidLogin(Renren& renren) {
    // Callbacks from a facade other than the one this model was made with are ignored.
    if (&renren != this->renren().get()) return;
    if (auto view = dialogView()) view->didRenrenAuthorizeSuccess(true);
}

void RenrenPublishPhotoDialogModel::renrenDialogDidCancel(Renren& renren) {
    if (&renren != this->renren().get()) return;
    if (auto view = dialogView()) view->didRenrenAuthorizeSuccess(false);
}

void RenrenPublishPhotoDialogModel::renrenLoginFailWithError(Renren& renren, const platform::ErrorRef& error) {
    if (&renren != this->renren().get()) return;
    platform::logf("Renren login failed: %@", RenrenError::localizedDescription(error));
    if (auto view = dialogView()) view->didRenrenAuthorizeSuccess(false);
}

void RenrenPublishPhotoDialogModel::renrenRequestDidReturnResponse(Renren&, const RenrenResponseRef& response) {
    if (!response) return;
    // Holds the model until the handler returns, in case a call below drops the last other
    // reference to it.
    const auto keep = selfAs<RenrenPublishPhotoDialogModel>();
    if (response->error) {
        // An error answer reaches the alert only when its parameter's method is photos.upload;
        // errors of any other call are dropped here.
        if (response->param && response->param->method == "photos.upload") dealWithError(response->error);
        return;
    }
    const Value& root = response->rootObject;
    // A non-empty array is read as the user-information answer. Only its first element is used,
    // and a missing name or tiny avatar address becomes empty. setInteralUserInfo then fills the
    // content, or asks again when either field is still empty.
    if (root.isArray() && !root.array()->empty()) {
        if (auto user = root.array()->at(0).as<RenrenUserResponseItem>()) {
            userName = user->name().value_or("");
            headUrl = user->tinyUrl().value_or("");
            setInteralUserInfo();
        }
        return;
    }
    // Any other answer counts as an upload only when it maps to a publish-photo item. Answers that
    // match neither shape are ignored.
    if (auto photoItem = root.as<RenrenPublishPhotoResponseItem>()) {
        // The photo's id only: the reply itself is not logged.
        platform::logf("Renren photo uploaded: %@", Value(photoItem->photoId().value_or("")));
        uploadSuccess();
    }
}

void RenrenPublishPhotoDialogModel::renrenRequestFailWithError(Renren& renren, const platform::ErrorRef& error) {
    if (&renren != this->renren().get()) return;
    // Keeps the model alive while dealWithError hides the loading view and shows the alert.
    const auto keep = selfAs<RenrenPublishPhotoDialogModel>();
    dealWithError(error);
}

// ---- content ----

namespace {

// Where the content's parts stand, upright and wide.
struct RenrenPublishPhotoLayout {
    // Frames in the content's own coordinates. The caption and photo frames hold the frame images,
    // and the text and picture views sit inset inside them.
    CGRect userName, captionLimit, caption, photo;
    CGPoint upload, cancel;
};

constexpr CGRect kRenrenHeadFrame{{10, 10}, {50, 50}};
constexpr CGFloat kRenrenBottomBarHeight = 50;
constexpr CGFloat kRenrenCaptionInset = 2;
constexpr CGFloat kRenrenPhotoInset = 4;
constexpr CGSize kRenrenBarButtonSize{60, 30};
// For the 280 by 395 content, the bottom bar spans y 345 to 395. The 30-high buttons at y 355
// therefore sit inside it, from 355 to 385.
constexpr RenrenPublishPhotoLayout kRenrenPublishPhotoPortrait{{{70, 10}, {200, 23}},
                                                               {{190, 50}, {80, 20}},
                                                               {{10, 70}, {260, 120}},
                                                               {{10, 202.5}, {260, 130}},
                                                               {140, 355},
                                                               {210, 355}};
// The name and the counter move up beside the avatar, over the wide caption.
constexpr RenrenPublishPhotoLayout kRenrenPublishPhotoLandscape{
    {{70, 1}, {200, 23}},     {{345, 1}, {80, 20}}, {{70, 25}, {355, 55}},
    {{70, 87.5}, {200, 100}}, {290, 200},           {360, 200}};

}  // namespace

// The frame is fixed at 280 by 395, the portrait size. The model is held weakly because the model
// already holds this view strongly through internal_.
std::shared_ptr<RenrenPublishPhotoInternal> RenrenPublishPhotoInternal::create(
    const std::shared_ptr<RenrenPublishPhotoDialogModel>& model) {
    auto internal = make<RenrenPublishPhotoInternal>(CGRectMake(0, 0, 280, 395));
    internal->dialogModel_ = model;
    return internal;
}

// The button is added here without a frame; layoutSubviews gives it its place.
std::shared_ptr<UIButton> RenrenPublishPhotoInternal::makeBarButton(const std::string& title) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setTitle(title, UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::systemFontOfSize(15));
    button->setBackgroundImage(UIImage::imageNamed("small-button-normal.png"), UIControlStateNormal);
    addSubview(button);
    return button;
}

// Subview order sets the stacking. The bottom bar goes first, under everything. The head-frame
// image is added after the avatar, so it lies over it. The caption and photo frame images are
// added before the views they surround, so those views lie over them.
void RenrenPublishPhotoInternal::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(RenrenGlobalStyle::renrenPageColor());
    bottomBar_ = UIImageView::create(CGRectZero);
    if (auto bar = UIImage::imageNamed("bottom-bar.png"))
        bottomBar_->setImage(bar->stretchableImageWithLeftCapWidth(1, 1));
    addSubview(bottomBar_);
    headImageView_ = RenrenImageView::create(kRenrenHeadFrame);
    addSubview(headImageView_);
    auto headFrame = UIImageView::create(kRenrenHeadFrame);
    headFrame->setImage(UIImage::imageNamed("head-frame.png"));
    addSubview(headFrame);
    userNameLabel_ = UILabel::create(CGRectZero);
    userNameLabel_->setFont(UIFont::systemFontOfSize(18));
    userNameLabel_->setBackgroundColor(UIColor::clearColor());
    addSubview(userNameLabel_);
    captionLimitLabel_ = UILabel::create(CGRectZero);
    captionLimitLabel_->setFont(UIFont::systemFontOfSize(12));
    captionLimitLabel_->setTextAlignment(NSTextAlignmentRight);
    captionLimitLabel_->setBackgroundColor(UIColor::clearColor());
    addSubview(captionLimitLabel_);
    captionFrame_ = UIImageView::create(CGRectZero);
    captionFrame_->setImage(UIImage::imageNamed("input-frame.png"));
    addSubview(captionFrame_);
    captionTextView_ = UITextView::create(CGRectZero);
    captionTextView_->setFont(UIFont::systemFontOfSize(14));
    captionTextView_->setDelegate(selfAs<RenrenPublishPhotoInternal>());
    addSubview(captionTextView_);
    photoFrame_ = UIImageView::create(CGRectZero);
    photoFrame_->setImage(UIImage::imageNamed("photo-frame.png"));
    addSubview(photoFrame_);
    photoImageView_ = UIImageView::create(CGRectZero);
    photoImageView_->setContentMode(UIViewContentModeScaleAspectFit);
    addSubview(photoImageView_);
    uploadButton_ = makeBarButton("上传");
    uploadButton_->addTarget(TargetAction(selfAs<RenrenPublishPhotoInternal>(), &RenrenPublishPhotoInternal::doUpload),
                             UIControlEventTouchUpInside);
    cancelButton_ = makeBarButton("取消");
    cancelButton_->addTarget(TargetAction(selfAs<RenrenPublishPhotoInternal>(), &RenrenPublishPhotoInternal::doCancel),
                             UIControlEventTouchUpInside);
    // Every part except the avatar and its frame starts at CGRectZero, so this call is what places
    // them.
    layoutSubviews();
}

void RenrenPublishPhotoInternal::layoutSubviews() {
    const CGSize size = bounds().size;
    // A square content counts as portrait, since only a width strictly greater than the height
    // picks the landscape arrangement.
    const RenrenPublishPhotoLayout& layout =
        size.width > size.height ? kRenrenPublishPhotoLandscape : kRenrenPublishPhotoPortrait;
    bottomBar_->setFrame(CGRectMake(0, size.height - kRenrenBottomBarHeight, size.width, kRenrenBottomBarHeight));
    userNameLabel_->setFrame(layout.userName);
    captionLimitLabel_->setFrame(layout.captionLimit);
    captionFrame_->setFrame(layout.caption);
    // Insets shrink each side. For example, the portrait caption {10,70,260,120} gives a text view
    // at {12,72,256,116}, and the photo {10,202.5,260,130} gives {14,206.5,252,122}.
    captionTextView_->setFrame(CGRectInset(layout.caption, kRenrenCaptionInset, kRenrenCaptionInset));
    photoFrame_->setFrame(layout.photo);
    photoImageView_->setFrame(CGRectInset(layout.photo, kRenrenPhotoInset, kRenrenPhotoInset));
    uploadButton_->setFrame(
        CGRectMake(layout.upload.x, layout.upload.y, kRenrenBarButtonSize.width, kRenrenBarButtonSize.height));
    cancelButton_->setFrame(
        CGRectMake(layout.cancel.x, layout.cancel.y, kRenrenBarButtonSize.width, kRenrenBarButtonSize.height));
}

void RenrenPublishPhotoInternal::setCaptionLimitTips() {
    // The length counts UTF-16 units, as upload does. A caption of 141 units shows 141/140 in red,
    // and 140 units shows 140/140 in dark grey.
    const size_t length = platform::utf::utf16Length(captionTextView_->text());
    captionLimitLabel_->setText(platform::format("%d/140", {Value(static_cast<long long>(length))}));
    captionLimitLabel_->setTextColor(length > kRenrenCaptionLimit ? UIColor::redColor() : UIColor::darkGrayColor());
}

void RenrenPublishPhotoInternal::doUpload() {
    // Does nothing once the model is gone.
    if (auto model = dialogModel_.lock()) model->upload();
}

void RenrenPublishPhotoInternal::doCancel() {
    if (auto model = dialogModel_.lock()) model->cancel();
}

void RenrenPublishPhotoInternal::textViewDidChange(UITextView&) { setCaptionLimitTips(); }

void RenrenPublishPhotoInternal::textViewDidEndEditing(UITextView& textView) {
    // Scrolls the caption back to its start when editing ends.
    textView.setContentOffset(CGPointMake(0, 0));
}

}  // namespace sns::clients::renren
