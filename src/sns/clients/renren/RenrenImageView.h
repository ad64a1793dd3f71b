#pragma once
// RenrenImageView: a picture loaded from an address, with a small spinner while it loads. A load
// that fails, or ends with no picture while none shows, is tried again, three times at most.
#include <memory>
#include <string>

#include "platform/ui/UIImage.h"
#include "platform/ui/UIView.h"
#include "src/common/http/HttpRequest.h"

namespace platform::ui {
class UIActivityIndicatorView;
class UIImageView;
}  // namespace platform::ui

namespace sns::clients::renren {

class RenrenImageView : public platform::ui::UIView {
public:
    static constexpr int kMaximumRetries = 3;

    static std::shared_ptr<RenrenImageView> create(const platform::ui::CGRect& frame);
    void initWithFrame(const platform::ui::CGRect& frame) override;

    void setImageUrl(const std::string& url);
    const std::string& imageUrl() const noexcept { return imageUrl_; }
    platform::ui::UIImageRef image() const;
    void setImage(const platform::ui::UIImageRef& image);
    const std::shared_ptr<platform::ui::UIActivityIndicatorView>& activityIndicator() const noexcept {
        return activityIndcator_;
    }
    // Loads started for the current address (the first and the retries).
    int loadsStarted() const noexcept { return loads_; }

    std::string className() const override { return "RenrenImageView"; }

private:
    void startLoad();
    void loadEnded(bool failed, const std::string& data);

    std::shared_ptr<platform::ui::UIImageView> imageView_;
    std::shared_ptr<platform::ui::UIActivityIndicatorView> activityIndcator_;
    std::string imageUrl_;
    common::http::HttpRequestRef imageConnection_;
    int loads_ = 0;
};

}  // namespace sns::clients::renren
