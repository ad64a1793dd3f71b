#pragma once
// UIBarItem: what bar button items and tab bar items share: a title, an image, a tag and the
// enabled state.
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

class UIImage;

class UIBarItem : public Object {
public:
    const std::string& title() const noexcept { return title_; }
    virtual void setTitle(std::string title);
    const std::shared_ptr<UIImage>& image() const noexcept { return image_; }
    virtual void setImage(std::shared_ptr<UIImage> image);
    UIEdgeInsets imageInsets() const noexcept { return imageInsets_; }
    void setImageInsets(const UIEdgeInsets& insets) { imageInsets_ = insets; }
    int tag() const noexcept { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool isEnabled() const noexcept { return enabled_; }
    virtual void setEnabled(bool enabled);

    std::string className() const override { return "UIBarItem"; }

protected:
    // After the title, image or enabled state changed.
    virtual void itemDidChange() {}

private:
    std::string title_;
    std::shared_ptr<UIImage> image_;
    UIEdgeInsets imageInsets_;
    int tag_ = 0;
    bool enabled_ = true;
};

}  // namespace platform::ui
