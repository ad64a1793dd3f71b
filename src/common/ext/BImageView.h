#pragma once
// BImageView: a picture with padding and rounded corners, a caption, a progress bar and a tap
// target. The picture comes from an http or https address through the shared download cache
// (CachedPictureRequest.h), or from a local file. Each view runs at most one load: a new
// address cancels the running one, the same address again starts nothing, and destroying the
// view cancels its load. When a load ends, well or not, the view shows whatever the cache file
// holds, hides its progress bar and forgets the request.
//
// Layout: with `titleStyle` 1 the caption sits below the picture (the picture area loses 20 at
// the bottom); otherwise it lies over the picture's foot.
//
// The tap target is held weakly. A tap passes `object`, or the view itself when there is none,
// on the next turn of the main run loop. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/TargetAction.h"
#include "platform/ui/UIView.h"
#include "src/common/http/HttpProgressDelegate.h"
#include "src/common/http/HttpRequestDelegate.h"

namespace common::http {
class HttpRequest;
}
namespace platform::ui {
class UIGestureRecognizer;
class UIImageView;
class UILabel;
class UIProgressView;
}  // namespace platform::ui

namespace common::ext {

class BImageView : public platform::ui::UIView,
                   public common::http::HttpRequestDelegate,
                   public common::http::HttpProgressIndicator {
public:
    static std::shared_ptr<BImageView> create(const platform::ui::CGRect& frame = platform::ui::CGRectZero) {
        return make<BImageView>(frame);
    }
    // initWithFrame:imageURL:
    static std::shared_ptr<BImageView> create(const platform::ui::CGRect& frame, std::optional<std::string_view> url);
    ~BImageView() override;

    void initWithFrame(const platform::ui::CGRect& frame) override;
    void createSubviews();
    // Applies the frame and asks for layout only when it changes.
    void setFrame(const platform::ui::CGRect& frame) override;
    void layoutSubviews() override;

    int titleStyle() const noexcept { return titleStyle_; }
    void setTitleStyle(int style);
    double padding() const noexcept { return padding_; }
    void setPadding(double padding);
    // Corner radius of the view and of the picture.
    void setRadius(double radius);

    // The address escaped once; the same escaped address again does nothing. An address that
    // is not http or https is taken as a local file path.
    void setImageURL(std::optional<std::string_view> url);
    const std::optional<std::string>& imageURL() const noexcept { return imageURL_; }
    void setImageLocalPath(const std::string& path);
    const std::optional<std::string>& imageLocalPath() const noexcept { return imageLocalPath_; }
    // Starts the load of imageURL (nothing when it does not parse).
    void loadImage();

    void showProgress(bool show);
    // Download progress (0 to 1) into the progress bar.
    void setProgress(float progress) override;
    // Both end the load the same way.
    void requestFinished(common::http::HttpRequest& request) override;
    void requestFailed(common::http::HttpRequest& request) override;

    // Only a non-empty action is kept; it gets a one-finger, one-tap recogniser.
    void addTarget(const platform::ui::TargetAction& action);
    void handleTap(platform::ui::UIGestureRecognizer* recognizer);

    const platform::ObjectRef& object() const noexcept { return object_; }
    void setObject(platform::ObjectRef object) { object_ = std::move(object); }
    const std::shared_ptr<common::http::HttpRequest>& request() const noexcept { return request_; }
    const std::shared_ptr<platform::ui::UIImageView>& imgView() const noexcept { return imgView_; }
    const std::shared_ptr<platform::ui::UILabel>& titleLabel() const noexcept { return titleLabel_; }
    const std::shared_ptr<platform::ui::UIProgressView>& progressView() const noexcept { return progressView_; }

    std::string className() const override { return "BImageView"; }

private:
    void endLoad(common::http::HttpRequest& request);
    void cancelLoad();
    std::shared_ptr<platform::ui::UIImageView> imgView_;
    std::shared_ptr<platform::ui::UILabel> titleLabel_;
    std::shared_ptr<platform::ui::UIProgressView> progressView_;
    std::shared_ptr<common::http::HttpRequest> request_;
    std::optional<std::string> imageURL_;
    std::optional<std::string> imageLocalPath_;
    platform::ObjectRef object_;
    platform::ui::TargetAction action_;
    double padding_ = 0;
    int titleStyle_ = 0;
};

}  // namespace common::ext
