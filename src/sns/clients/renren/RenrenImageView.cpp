/*
 * Shows a picture fetched from an address over a light grey ground, with a grey spinner centred
 * while it loads. setImageUrl resets the try count and starts a fetch. An answer counts only while
 * the view lives and still wants the same address. A failed or empty answer fetches again until
 * the tries run out.
 */
#include "src/sns/clients/renren/RenrenImageView.h"

#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImageView.h"
#include "src/sns/connectorkit/ServiceConnection.h"

namespace sns::clients::renren {

using namespace platform::ui;

std::shared_ptr<RenrenImageView> RenrenImageView::create(const CGRect& frame) { return make<RenrenImageView>(frame); }

void RenrenImageView::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::lightGrayColor());
    imageView_ = UIImageView::create(bounds());
    addSubview(imageView_);
    activityIndcator_ = UIActivityIndicatorView::create(UIActivityIndicatorViewStyleGray);
    activityIndcator_->setHidesWhenStopped(true);
    activityIndcator_->setCenter(CGPointMake(frame.size.width / 2, frame.size.height / 2));
    addSubview(activityIndcator_);
}

UIImageRef RenrenImageView::image() const { return imageView_->image(); }

void RenrenImageView::setImage(const UIImageRef& image) { imageView_->setImage(image); }

void RenrenImageView::setImageUrl(const std::string& url) {
    imageUrl_ = url;
    // A new address gets its own full set of tries.
    loads_ = 0;
    startLoad();
}

void RenrenImageView::startLoad() {
    ++loads_;
    activityIndcator_->startAnimating();
    services::ServiceCall call;
    call.url = imageUrl_;
    call.carriesSecrets = false;
    std::weak_ptr<RenrenImageView> weak = selfAs<RenrenImageView>();
    // Copied so an answer for an address replaced meanwhile is dropped.
    const std::string wanted = imageUrl_;
    imageConnection_ =
        services::ServiceConnection::start(call, [weak, wanted](const services::ServiceExchange& exchange) {
            auto self = weak.lock();
            if (!self || self->imageUrl_ != wanted) return;
            // A transport error or any status outside 200 to 299 fails, e.g. 404 gives 4.
            self->loadEnded(exchange.error != nullptr || exchange.status / 100 != 2, exchange.body);
        });
}

void RenrenImageView::loadEnded(bool failed, const std::string& data) {
    // The finished connection is dropped before any retry starts a new one.
    imageConnection_.reset();
    if (!failed && !data.empty()) {
        if (auto picture = UIImage::imageWithData(data)) setImage(picture);
    }
    // An empty body is retried only when no picture shows yet; a body that is not a picture is not
    // retried.
    const bool again = failed || (data.empty() && !image());
    // A dead address is not asked for forever.
    if (again && loads_ < kMaximumRetries + 1) {
        startLoad();
        return;
    }
    activityIndcator_->stopAnimating();
}

}  // namespace sns::clients::renren
