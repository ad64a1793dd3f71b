#pragma once
// UIImageView: shows an image (or its highlighted image) by its content mode. Image views take
// no touches until told to.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIImage.h"
#include "platform/ui/UIView.h"

namespace platform::ui {

class UIImageView : public UIView {
public:
    static std::shared_ptr<UIImageView> create(const CGRect& frame = CGRectZero) { return make<UIImageView>(frame); }
    // initWithImage: the frame is the image's size at the origin.
    static std::shared_ptr<UIImageView> createWithImage(const UIImageRef& image);
    void initWithFrame(const CGRect& frame) override;

    const UIImageRef& image() const noexcept { return image_; }
    virtual void setImage(UIImageRef image);
    const UIImageRef& highlightedImage() const noexcept { return highlightedImage_; }
    void setHighlightedImage(UIImageRef image);
    bool isHighlighted() const noexcept { return highlighted_; }
    void setHighlighted(bool h);
    // The image shown now.
    UIImageRef currentImage() const;

    const std::vector<UIImageRef>& animationImages() const noexcept { return animationImages_; }
    void setAnimationImages(std::vector<UIImageRef> images) { animationImages_ = std::move(images); }
    double animationDuration() const noexcept { return animationDuration_; }
    void setAnimationDuration(double d) { animationDuration_ = d; }
    void startAnimating() { animating_ = true; }
    void stopAnimating() { animating_ = false; }
    bool isAnimating() const noexcept { return animating_; }

    // Where the image is drawn within the bounds for the content mode.
    CGRect imageRectForBounds(const CGRect& bounds) const;
    void drawRect(const CGRect& rect) override;
    CGSize sizeThatFits(CGSize size) const override;

    void describeAttributes(std::string& out) const override;
    std::string className() const override { return "UIImageView"; }

private:
    UIImageRef image_;
    UIImageRef highlightedImage_;
    bool highlighted_ = false;
    std::vector<UIImageRef> animationImages_;
    double animationDuration_ = 0;
    bool animating_ = false;
};

// The rectangle an image of `imageSize` takes in `bounds` under a content mode.
CGRect contentModeRect(UIViewContentMode mode, CGSize imageSize, const CGRect& bounds);

// Dump text of an image: its name, else its size.
std::string imageDumpText(const UIImageRef& image);

}  // namespace platform::ui
