/*
 * Declares a control whose per-state values live in five maps keyed by control state and are read
 * back for the current state. Content setters rebuild what is shown at once, while the inset
 * setters only request layout. The four rectangle methods are virtual, and layoutSubviews places
 * the image view and title label through them. The title label and image view are created in
 * initWithFrame, so their accessors return null before it runs.
 */
#pragma once
// UIButton: per-state titles, title colours, title shadow colours, images and background
// images (a state without its own value shows the normal state's), a title label and an image
// view laid out side by side in the content rectangle, edge insets, and sizing to its content.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIControl.h"
#include "platform/ui/UIImage.h"

namespace platform::ui {

class UILabel;
class UIImageView;

class UIButton : public UIControl {
public:
    // initWithFrame uses the type for the default title colours, and drawRect uses it for the
    // rounded-rect drawing.
    static std::shared_ptr<UIButton> buttonWithType(UIButtonType type);
    // Uses the constructor's default custom type.
    static std::shared_ptr<UIButton> create(const CGRect& frame = CGRectZero) { return make<UIButton>(frame); }
    explicit UIButton(UIButtonType type = UIButtonTypeCustom) : type_(type) {}
    void initWithFrame(const CGRect& frame) override;

    UIButtonType buttonType() const noexcept { return type_; }

    // nullopt removes the state's value.
    void setTitle(const std::optional<std::string>& title, UIControlState state);
    // Exact state, else normal, else nullopt, with no highlighted-and-selected step as there is
    // for colours and images.
    std::optional<std::string> titleForState(UIControlState state) const;
    // Returns an empty string when no title applies to the current state.
    std::string currentTitle() const;
    void setTitleColor(UIColorRef color, UIControlState state);
    UIColorRef titleColorForState(UIControlState state) const;
    UIColorRef currentTitleColor() const;
    void setTitleShadowColor(UIColorRef color, UIControlState state);
    UIColorRef titleShadowColorForState(UIControlState state) const;
    UIColorRef currentTitleShadowColor() const;
    void setImage(UIImageRef image, UIControlState state);
    UIImageRef imageForState(UIControlState state) const;
    UIImageRef currentImage() const;
    void setBackgroundImage(UIImageRef image, UIControlState state);
    UIImageRef backgroundImageForState(UIControlState state) const;
    UIImageRef currentBackgroundImage() const;

    // Every updateContent resets the label's text, text colour and shadow colour from the
    // per-state values.
    const std::shared_ptr<UILabel>& titleLabel() const noexcept { return titleLabel_; }
    const std::shared_ptr<UIImageView>& imageView() const noexcept { return imageView_; }

    UIEdgeInsets contentEdgeInsets() const noexcept { return contentInsets_; }
    void setContentEdgeInsets(const UIEdgeInsets& i);
    UIEdgeInsets titleEdgeInsets() const noexcept { return titleInsets_; }
    void setTitleEdgeInsets(const UIEdgeInsets& i);
    UIEdgeInsets imageEdgeInsets() const noexcept { return imageInsets_; }
    void setImageEdgeInsets(const UIEdgeInsets& i);

    bool adjustsImageWhenHighlighted() const noexcept { return adjustsHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool b) { adjustsHighlighted_ = b; }
    bool adjustsImageWhenDisabled() const noexcept { return adjustsDisabled_; }
    void setAdjustsImageWhenDisabled(bool b) { adjustsDisabled_ = b; }
    bool showsTouchWhenHighlighted() const noexcept { return showsTouch_; }
    void setShowsTouchWhenHighlighted(bool b) { showsTouch_ = b; }
    bool reversesTitleShadowWhenHighlighted() const noexcept { return reversesShadow_; }
    void setReversesTitleShadowWhenHighlighted(bool b) { reversesShadow_ = b; }

    // Layout rectangles, overridable as on the platform.
    virtual CGRect backgroundRectForBounds(const CGRect& bounds) const;
    // By default the bounds minus the content insets.
    virtual CGRect contentRectForBounds(const CGRect& bounds) const;
    // Both default to placeContent's side-by-side placement.
    virtual CGRect titleRectForContentRect(const CGRect& contentRect) const;
    virtual CGRect imageRectForContentRect(const CGRect& contentRect) const;

    void layoutSubviews() override;
    void drawRect(const CGRect& rect) override;
    // Image and one-line title side by side plus the content insets, and at least the
    // background image's size.
    CGSize sizeThatFits(CGSize size) const override;

    void describeAttributes(std::string& out) const override;
    std::string displayedText() const override { return currentTitle(); }
    std::string className() const override { return "UIButton"; }

protected:
    // Runs when the control state changes, to show that state's values.
    void stateDidChange() override;

private:
    template <class V>
    static V pick(const std::map<UIControlState, V>& m, UIControlState state);
    void updateContent();
    CGSize titleSize() const;
    // Either output pointer may be null to skip that rectangle.
    void placeContent(const CGRect& content, CGRect* imageRect, CGRect* titleRect) const;
    UIButtonType type_;
    // Entries exist only for states given a value; removing one restores the fallback.
    std::map<UIControlState, std::string> titles_;
    std::map<UIControlState, UIColorRef> titleColors_;
    std::map<UIControlState, UIColorRef> shadowColors_;
    std::map<UIControlState, UIImageRef> images_;
    std::map<UIControlState, UIImageRef> backgrounds_;
    // Added as subviews by updateContent once they have something to show.
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UIImageView> imageView_;
    UIEdgeInsets contentInsets_;
    UIEdgeInsets titleInsets_;
    UIEdgeInsets imageInsets_;
    bool adjustsHighlighted_ = true;
    bool adjustsDisabled_ = true;
    bool showsTouch_ = false;
    bool reversesShadow_ = false;
};

}  // namespace platform::ui
