/*
 * Loads pictures into XUIImageView. setImageURL builds a cached picture request, stores it in
 * request_ and starts it. Its completion and failure blocks hold the view and the request weakly
 * and act only while that request is still the current one. loadFinished reads the downloaded file
 * and passes the picture to setImageAndNotify, as does the local-file path of setImageURLString;
 * loadFailed only tells the delegate. cancelLoad, called by the destructor and before every new
 * load, clears the request's delegates and cancels it; taps reach the stored action through a
 * recogniser that addTarget adds.
 */
#include "src/common/ext/XUIImageView.h"

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UITapGestureRecognizer.h"
#include "src/common/ext/CachedPictureRequest.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/utils/Functions.h"

namespace common::ext {

using namespace platform::ui;
using common::http::HttpRequest;

// Cancels here so a running request has no view to report to.
XUIImageView::~XUIImageView() { cancelLoad(); }

void XUIImageView::cancelLoad() {
    if (request_) request_->clearDelegatesAndCancel();
    // Resetting request_ also makes the identity check in any late block fail.
    request_.reset();
}

void XUIImageView::setImageURL(const std::optional<platform::net::Url>& url) {
    cancelLoad();
    // No usable URL gives no request; the old load is already cancelled, so nothing runs and the
    // picture stays.
    std::shared_ptr<HttpRequest> request = makeCachedPictureRequest(url);
    if (!request) return;
    // The view owns the request and the request owns the blocks, so weak captures avoid a cycle
    // and turn late blocks into no-ops once the view is gone.
    const std::weak_ptr<XUIImageView> weakSelf = selfAs<XUIImageView>();
    const std::weak_ptr<HttpRequest> weakRequest = request;
    request->setCompletionBlock([weakSelf, weakRequest] {
        const auto self = weakSelf.lock();
        const auto finished = weakRequest.lock();
        // The identity check discards results from a request replaced by a newer setImageURL.
        if (self && finished && self->request_ == finished) self->loadFinished(*finished);
    });
    request->setFailedBlock([weakSelf, weakRequest] {
        const auto self = weakSelf.lock();
        const auto failed = weakRequest.lock();
        if (self && failed && self->request_ == failed) self->loadFailed();
    });
    // Stored before starting, so a block fired during startAsynchronous still passes the identity
    // check.
    request_ = request;
    request->startAsynchronous();
}

void XUIImageView::loadFinished(const HttpRequest& request) {
    // Without a download path the image is null: with a delegate it is only reported, without one
    // it clears the picture.
    const std::optional<std::string> path = request.downloadDestinationPath();
    platform::logf("setImageURL setImageURL:%@", platform::Value(path ? path->c_str() : nullptr));
    setImageAndNotify(path ? UIImage::imageWithContentsOfFile(*path) : nullptr);
}

void XUIImageView::loadFailed() {
    const platform::ObjectRef delegate = delegate_.lock();
    // The delegate is a plain object; only one that also implements XUIImageViewDelegate hears of
    // the failure.
    if (auto* listener = dynamic_cast<XUIImageViewDelegate*>(delegate.get())) listener->imageViewDidFailLoad(*this);
}

void XUIImageView::setImageURLString(std::optional<std::string_view> text) {
    if (!text) return;
    if (common::utils::isHttpUrl(text)) {
        platform::logf("setImageURLString:%@", std::string(*text));
        // If the escaped address does not parse, setImageURL gets no URL, cancels the running load
        // and starts nothing.
        setImageURL(platform::net::Url::parse(escapePictureAddress(*text)));
        return;
    }
    const std::string path(*text);
    // A path that is not a regular file returns here, before cancelLoad, so a running load
    // continues.
    if (!platform::FileUtil::isRegularFile(path)) return;
    // Cancelled first so a late network result cannot replace the local picture.
    cancelLoad();
    setImageAndNotify(UIImage::imageWithContentsOfFile(path));
}

void XUIImageView::setImageAndNotify(const UIImageRef& image) {
    const platform::ObjectRef delegate = delegate_.lock();
    auto* listener = dynamic_cast<XUIImageViewDelegate*>(delegate.get());
    if (!listener) {
        setImage(image);
        return;
    }
    if (image) setImage(image);
    listener->imageViewDidChangeImage(*this, image);
}

void XUIImageView::addTarget(const TargetAction& action) {
    action_ = action;
    setUserInteractionEnabled(true);
    // Each call replaces the stored action and adds another tap recogniser that calls tapEvent.
    addGestureRecognizer(UITapGestureRecognizer::create(TargetAction(selfAs<XUIImageView>(), &XUIImageView::tapEvent)));
}

void XUIImageView::tapEvent(UIGestureRecognizer* recognizer) {
    // Recognisers also report other states; only the ended state sends the action, and an empty
    // action or missing recogniser sends nothing.
    if (action_.empty() || !recognizer || recognizer->state() != UIGestureRecognizerStateEnded) return;
    // object_ is weak; once the object is gone the action is sent with null.
    const platform::ObjectRef object = object_.lock();
    action_.send(object.get());
}

}  // namespace common::ext
