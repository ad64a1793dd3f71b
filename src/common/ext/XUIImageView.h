#pragma once
// XUIImageView: an image view whose picture comes from an address, loaded through the shared
// download cache (CachedPictureRequest.h), so a picture once loaded is read from disk after.
// Each view runs at most one load: a new address cancels the running one, and destroying the
// view cancels it, so no picture arrives for a view that is gone or for an older address.
// A failed load changes no picture; a delegate hears of it (imageViewDidFailLoad).
//
// Every new picture goes through setImageAndNotify, which tells a delegate that takes the
// XUIImageViewDelegate role. The delegate, the tap target and `object` are held weakly.
// Main thread only.
#include <memory>
#include <optional>
#include <string_view>

#include "platform/network/Url.h"
#include "platform/ui/TargetAction.h"
#include "platform/ui/UIImageView.h"

namespace common::http {
class HttpRequest;
}
namespace platform::ui {
class UIGestureRecognizer;
}

namespace common::ext {

class XUIImageView;

// Hears of every picture set through setImageAndNotify (a null one included).
class XUIImageViewDelegate {
public:
    virtual ~XUIImageViewDelegate() = default;
    virtual void imageViewDidChangeImage(XUIImageView& view, const platform::ui::UIImageRef& image) = 0;
    // A load from an address failed (the picture stays as it was).
    virtual void imageViewDidFailLoad(XUIImageView& /*view*/) {}
};

class XUIImageView : public platform::ui::UIImageView {
public:
    static std::shared_ptr<XUIImageView> create(const platform::ui::CGRect& frame = platform::ui::CGRectZero) {
        return make<XUIImageView>(frame);
    }
    ~XUIImageView() override;

    // Cancels the running load and starts one for the URL (none for an absent URL).
    void setImageURL(const std::optional<platform::net::Url>& url);
    // An http or https address (any case) is escaped once and loaded; an address that does not
    // parse loads nothing. Otherwise an existing file is shown at once and the delegate told;
    // anything else does nothing. Either way a running load is cancelled first.
    void setImageURLString(std::optional<std::string_view> text);
    // With a delegate: sets a non-null picture, then tells the delegate (null included).
    // Without one: sets the picture (null clears it).
    void setImageAndNotify(const platform::ui::UIImageRef& image);

    // Keeps the action and adds a tap recogniser; the view then takes touches.
    void addTarget(const platform::ui::TargetAction& action);
    // The tap recogniser's action: sends the action with `object` once the tap has ended.
    void tapEvent(platform::ui::UIGestureRecognizer* recognizer);

    platform::ObjectRef object() const { return object_.lock(); }
    void setObject(const platform::ObjectRef& object) { object_ = object; }
    const std::shared_ptr<common::http::HttpRequest>& request() const noexcept { return request_; }
    const platform::ui::TargetAction& action() const noexcept { return action_; }
    platform::ObjectRef delegate() const { return delegate_.lock(); }
    void setDelegate(const platform::ObjectRef& delegate) { delegate_ = delegate; }

    std::string className() const override { return "XUIImageView"; }

private:
    void cancelLoad();
    void loadFinished(const common::http::HttpRequest& request);
    void loadFailed();
    std::shared_ptr<common::http::HttpRequest> request_;
    std::weak_ptr<platform::Object> object_;
    std::weak_ptr<platform::Object> delegate_;
    platform::ui::TargetAction action_;
};

}  // namespace common::ext
