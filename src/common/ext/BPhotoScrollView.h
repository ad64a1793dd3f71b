#pragma once
// BPhotoScrollView: a tappable picture. Inline it shows a preview (`smallPic`, an address or a
// file path). A tap opens the picture over the whole key window: a dimmed backdrop, the picture
// growing from where the control sits to fit the window less 20 points (never enlarged),
// zooming from 1x to 3x, the full-size picture (`bigPic`) loading behind a spinner, and once it
// is in, a bar with the title and a save button. A single tap closes it with the picture going
// back to the control; with `autoRemove` the control then removes itself.
//
// While full screen is open a second open does nothing. A caller that attaches its own
// touch-up-inside action takes the tap over. Saving reports success only once the album has
// saved, and a failure with its reason. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIControl.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIScrollView.h"
#include "src/common/ext/XUIImageView.h"

namespace platform::ui {
class UIActivityIndicatorView;
class UIGestureRecognizer;
}  // namespace platform::ui

namespace common::ext {

class BPhotoScrollView : public platform::ui::UIControl,
                         public platform::ui::UIScrollViewDelegate,
                         public XUIImageViewDelegate {
public:
    static std::shared_ptr<BPhotoScrollView> create(const platform::ui::CGRect& frame) {
        return make<BPhotoScrollView>(frame);
    }
    ~BPhotoScrollView() override;
    void initWithFrame(const platform::ui::CGRect& frame) override;

    // Keeps the address and loads it into the preview.
    void setSmallPic(const std::optional<std::string>& address);
    const std::optional<std::string>& smallPic() const noexcept { return smallPic_; }
    const std::optional<std::string>& bigPic() const noexcept { return bigPic_; }
    void setBigPic(std::optional<std::string> address) { bigPic_ = std::move(address); }
    const std::optional<std::string>& title() const noexcept { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    const platform::ui::UIImageRef& thumbnail() const noexcept { return thumbnail_; }
    void setThumbnail(platform::ui::UIImageRef image) { thumbnail_ = std::move(image); }
    bool canShowFullScreen() const noexcept { return canShowFullScreen_; }
    void setCanShowFullScreen(bool can) { canShowFullScreen_ = can; }
    bool autoRemove() const noexcept { return autoRemove_; }
    // While set, the control keeps itself alive until removeSelf.
    void setAutoRemove(bool autoRemove);

    // Drops the control's own tap action and any identical registration, then adds the caller's.
    void addTarget(const platform::ui::TargetAction& action, platform::ui::UIControlEvents events) override;

    void viewFullScreen(platform::Object* sender);
    void quitFullScreen(platform::ui::UIGestureRecognizer* recognizer);
    // Fits the view to the picture inside the backdrop less 20 points, centred, over 0.3 s.
    void relayoutImageView(platform::ui::UIView& view, const platform::ui::UIImageRef& image);
    // The title and save bar, made on first use.
    std::shared_ptr<platform::ui::UIView> bottomView();
    void saveImage();
    void removeSelf();
    // Lets go of everything full screen.
    void reset();

    void imageViewDidChangeImage(XUIImageView& view, const platform::ui::UIImageRef& image) override;
    void imageViewDidFailLoad(XUIImageView& view) override;
    std::shared_ptr<platform::ui::UIView> viewForZoomingInScrollView(platform::ui::UIScrollView& scrollView) override;
    void scrollViewDidEndZooming(platform::ui::UIScrollView& scrollView, platform::ui::UIView* view,
                                 platform::ui::CGFloat scale) override;

    const std::shared_ptr<XUIImageView>& imgView() const noexcept { return imgView_; }
    const std::shared_ptr<platform::ui::UIView>& container() const noexcept { return container_; }
    const std::shared_ptr<XUIImageView>& fullScreenImgView() const noexcept { return fullScreenImgView_; }
    const std::shared_ptr<platform::ui::UIActivityIndicatorView>& indicator() const noexcept { return indicator_; }

    std::string className() const override { return "BPhotoScrollView"; }

private:
    void makeBackdrop(const platform::ui::CGRect& windowBounds);
    void makeFullScreenImageView();
    void makeSpinner();
    platform::ui::TargetAction ownTapAction();
    void bigPictureArrived(const platform::ui::UIImageRef& image);
    void closed();

    std::shared_ptr<XUIImageView> imgView_;
    std::optional<std::string> smallPic_;
    std::optional<std::string> bigPic_;
    std::optional<std::string> title_;
    platform::ui::UIImageRef thumbnail_;
    bool canShowFullScreen_ = true;
    bool autoRemove_ = false;
    std::shared_ptr<BPhotoScrollView> keepAlive_;
    // Full screen.
    std::shared_ptr<platform::ui::UIView> container_;
    std::shared_ptr<platform::ui::UIScrollView> scrollView_;
    std::shared_ptr<XUIImageView> fullScreenImgView_;
    std::shared_ptr<platform::ui::UIActivityIndicatorView> indicator_;
    std::shared_ptr<platform::ui::UIView> bottomView_;
    bool bigPictureShown_ = false;
    bool closing_ = false;
};

}  // namespace common::ext
