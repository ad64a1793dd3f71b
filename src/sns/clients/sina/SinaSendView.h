#pragma once
// SinaSendView: a floating compose panel that posts a status, with an optional picture,
// through an engine of its own. A 320 x 480 view holding the panel ("bg.png" stretched): the
// title "新浪微博", "关闭" (closes, animated) and "发送", the text, a counter of what is left of
// 140 (sinaTextWeight; dark grey with "发送" enabled while 0 or more, red with it disabled
// below), a button that clears the text ("delete.png") and, with a picture, its framed
// thumbnail and a button that drops it ("close.png").
//
// "发送" with no text alerts "请输入微博内容" ("新浪微博", "确定") and sends nothing; otherwise the
// engine sends the text and the picture kept. The engine's outcomes reach the delegate as
// sendViewDidFinishSending, sendViewDidFailWithError, sendViewNotAuthorized and
// sendViewAuthorizeExpired; the panel stays until hidden. show pops the panel in over the key
// window (SinaPanelPresentation) and darkens the rest to black at 0.6, telling the delegate
// will/did appear; hide fades it out in 0.3 s when animated and tells will/did disappear.
// While shown it turns with the status bar and lifts the panel above the keyboard. The
// delegate is held weakly. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Secret.h"
#include "platform/ui/UIOrientation.h"
#include "platform/ui/UITextView.h"
#include "src/sns/clients/sina/SinaEngine.h"

namespace platform::ui {
class UIButton;
class UIImage;
class UIImageView;
class UILabel;
}  // namespace platform::ui

namespace sns::clients::sina {

class SinaSendView;

class SinaSendViewDelegate {
public:
    virtual ~SinaSendViewDelegate() = default;
    virtual void sendViewWillAppear(SinaSendView&) {}
    virtual void sendViewDidAppear(SinaSendView&) {}
    virtual void sendViewWillDisappear(SinaSendView&) {}
    virtual void sendViewDidDisappear(SinaSendView&) {}
    virtual void sendViewDidFinishSending(SinaSendView&) {}
    virtual void sendViewDidFailWithError(SinaSendView&, const platform::ErrorRef&) {}
    virtual void sendViewNotAuthorized(SinaSendView&) {}
    virtual void sendViewAuthorizeExpired(SinaSendView&) {}
};

class SinaSendView : public platform::ui::UIView, public platform::ui::UITextViewDelegate, public SinaEngineDelegate {
public:
    // initWithAppKey:appSecret:text:image:, the engine speaking to `apiBaseURL` and naming
    // `redirectURI` as its grants' callback address.
    static std::shared_ptr<SinaSendView> create(const std::string& appKey, const platform::Secret& appSecret,
                                                const std::string& apiBaseURL, const std::string& redirectURI,
                                                const std::string& text, std::shared_ptr<platform::ui::UIImage> image);
    ~SinaSendView() override;

    void show(bool animated);
    void hide(bool animated);
    void onCloseButtonTouched();
    void onSendButtonTouched();
    void onClearTextButtonTouched();
    void onClearImageButtonTouched();

    std::string contentText() const;
    void setContentText(const std::string& text);
    const std::shared_ptr<platform::ui::UIImage>& contentImage() const noexcept { return contentImage_; }
    void setContentImage(std::shared_ptr<platform::ui::UIImage> image) { contentImage_ = std::move(image); }
    void setDelegate(const std::shared_ptr<SinaSendViewDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<SinaEngine>& engine() const noexcept { return engine_; }

    const std::shared_ptr<platform::ui::UIView>& panelView() const noexcept { return panelView_; }
    const std::shared_ptr<platform::ui::UIButton>& sendButton() const noexcept { return sendButton_; }
    const std::shared_ptr<platform::ui::UIButton>& closeButton() const noexcept { return closeButton_; }
    const std::shared_ptr<platform::ui::UITextView>& contentTextView() const noexcept { return contentTextView_; }
    const std::shared_ptr<platform::ui::UILabel>& wordCountLabel() const noexcept { return wordCountLabel_; }
    const std::shared_ptr<platform::ui::UIImageView>& contentImageView() const noexcept { return contentImageView_; }
    bool isKeyboardShowing() const noexcept { return isKeyboardShowing_; }

    void textViewDidChange(platform::ui::UITextView& textView) override;
    void textViewDidChangeSelection(platform::ui::UITextView&) override {}

    void engineRequestDidSucceedWithResult(SinaEngine&, const platform::Value&) override;
    void engineRequestDidFailWithError(SinaEngine&, const platform::ErrorRef& error) override;
    void engineNotAuthorized(SinaEngine&) override;
    void engineAuthorizeExpired(SinaEngine&) override;

    std::string className() const override { return "SinaSendView"; }

private:
    void build(const std::string& text, const std::shared_ptr<platform::ui::UIImage>& image);
    void updateWordCount();
    void layoutFor(platform::ui::UIInterfaceOrientation orientation);
    void keyboardChanged(const platform::Notification& notification, bool showing);
    void removed();
    template <class Call>
    void tell(Call call);

    std::shared_ptr<SinaEngine> engine_;
    std::shared_ptr<platform::ui::UIView> panelView_;
    std::shared_ptr<platform::ui::UIImageView> panelImageView_;
    std::shared_ptr<platform::ui::UILabel> titleLabel_;
    std::shared_ptr<platform::ui::UIButton> closeButton_, sendButton_;
    std::shared_ptr<platform::ui::UITextView> contentTextView_;
    std::shared_ptr<platform::ui::UILabel> wordCountLabel_;
    std::shared_ptr<platform::ui::UIButton> clearTextButton_;
    std::shared_ptr<platform::ui::UIImageView> contentImageView_;
    std::shared_ptr<platform::ui::UIButton> clearImageButton_;
    std::shared_ptr<platform::ui::UIImage> contentImage_;
    platform::ui::UIInterfaceOrientation previousOrientation_ = platform::ui::UIInterfaceOrientationPortrait;
    bool isKeyboardShowing_ = false;
    double keyboardHeight_ = 0;
    std::weak_ptr<SinaSendViewDelegate> delegate_;
    platform::NotificationCenter::Token orientationToken_, keyboardShowToken_, keyboardHideToken_;
};

}  // namespace sns::clients::sina
