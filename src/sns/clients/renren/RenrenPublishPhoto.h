#pragma once
// The publish-photo dialog: a picture, its caption (140 characters at most, counted in UTF-16
// units, the counter red from 141 on) and the person's name and avatar; "上传" uploads it
// through photos.upload. Without a session the facade's login runs first (scope
// "photo_upload") and the dialog shows after it. Upload errors show their table text; errors
// of other calls (the user information) are only logged. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/UIImage.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIView.h"
#include "src/sns/clients/renren/RenrenDelegate.h"
#include "src/sns/clients/renren/RenrenDialogView.h"

namespace platform::ui {
class UIButton;
class UIImageView;
class UILabel;
}  // namespace platform::ui

namespace sns::clients::renren {

class RenrenImageView;
class RenrenPublishPhotoInternal;

inline constexpr unsigned kRenrenCaptionLimit = 140;

class RenrenPublishPhotoDialogModel : public RenrenDialogModel, public RenrenDelegate {
public:
    explicit RenrenPublishPhotoDialogModel(std::shared_ptr<Renren> renren);
    static std::shared_ptr<RenrenPublishPhotoDialogModel> modelWithRenren(std::shared_ptr<Renren> renren);
    // The dialog for the picture and caption, shown now or after a login.
    static std::shared_ptr<RenrenDialogView> open(const std::shared_ptr<Renren>& renren,
                                                  const platform::ui::UIImageRef& photo, const std::string& caption);

    std::shared_ptr<platform::ui::UIView> dialogInternal() override;
    void dialogViewWillAppear() override { setInteralUserInfo(); }
    void dialogLoadingViewWasHidden(RenrenDialogView& view) override;

    void upload();
    void cancel();
    void uploadSuccess();
    void uploadFail();
    void requestUserInfo();
    void setInteralUserInfo();
    void dealWithError(const platform::ErrorRef& error);
    // The alert text of an upload error.
    static std::string messageForError(const platform::ErrorRef& error);

    void renrenDidLogin(Renren& renren) override;
    void renrenDialogDidCancel(Renren& renren) override;
    void renrenLoginFailWithError(Renren& renren, const platform::ErrorRef& error) override;
    void renrenRequestDidReturnResponse(Renren& renren, const RenrenResponseRef& response) override;
    void renrenRequestFailWithError(Renren& renren, const platform::ErrorRef& error) override;

    const std::shared_ptr<RenrenPublishPhotoInternal>& internal() const noexcept { return internal_; }

    platform::ui::UIImageRef photo;
    std::string caption, userName, headUrl;

private:
    std::shared_ptr<RenrenPublishPhotoInternal> internal_;
};

class RenrenPublishPhotoInternal : public platform::ui::UIView, public platform::ui::UITextViewDelegate {
public:
    static std::shared_ptr<RenrenPublishPhotoInternal> create(
        const std::shared_ptr<RenrenPublishPhotoDialogModel>& model);
    void initWithFrame(const platform::ui::CGRect& frame) override;

    // "%d/140" with the caption's length, dark grey, red from 141 on.
    void setCaptionLimitTips();
    void doUpload();
    void doCancel();
    void textViewDidChange(platform::ui::UITextView& textView) override;
    void textViewDidEndEditing(platform::ui::UITextView& textView) override;
    // The upright arrangement, or the wider one when the content is wider than high.
    void layoutSubviews() override;

    const std::shared_ptr<platform::ui::UILabel>& userNameLabel() const noexcept { return userNameLabel_; }
    const std::shared_ptr<RenrenImageView>& headImageView() const noexcept { return headImageView_; }
    const std::shared_ptr<platform::ui::UIImageView>& photoImageView() const noexcept { return photoImageView_; }
    const std::shared_ptr<platform::ui::UITextView>& captionTextView() const noexcept { return captionTextView_; }
    const std::shared_ptr<platform::ui::UILabel>& captionLimitLabel() const noexcept { return captionLimitLabel_; }
    const std::shared_ptr<platform::ui::UIButton>& uploadButton() const noexcept { return uploadButton_; }
    const std::shared_ptr<platform::ui::UIButton>& cancelButton() const noexcept { return cancelButton_; }
    const std::shared_ptr<platform::ui::UIImageView>& captionFrame() const noexcept { return captionFrame_; }
    const std::shared_ptr<platform::ui::UIImageView>& photoFrame() const noexcept { return photoFrame_; }

    std::string className() const override { return "RenrenPublishPhotoInternal"; }

private:
    std::shared_ptr<platform::ui::UIButton> makeBarButton(const std::string& title);

    std::weak_ptr<RenrenPublishPhotoDialogModel> dialogModel_;
    std::shared_ptr<platform::ui::UILabel> userNameLabel_, captionLimitLabel_;
    std::shared_ptr<RenrenImageView> headImageView_;
    std::shared_ptr<platform::ui::UIImageView> photoImageView_;
    std::shared_ptr<platform::ui::UITextView> captionTextView_;
    std::shared_ptr<platform::ui::UIButton> uploadButton_, cancelButton_;
    std::shared_ptr<platform::ui::UIImageView> bottomBar_, captionFrame_, photoFrame_;
};

}  // namespace sns::clients::renren
