#include "src/app/core/interim/Sharing.h"

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/UIViewController.h"
#include "src/app/core/interim/InterimCalls.h"
#include "src/common/ext/BIndicator.h"
#include "src/sns/sharing/ShareConfiguration.h"

namespace app::core::interim {

namespace {

const char* sharingTypeName(ShareType type) {
    switch (type) {
        case ShareType::URL: return "URL";
        case ShareType::Text: return "text";
        default: return "undefined";
    }
}

}  // namespace

std::shared_ptr<ShareItem> ShareItem::URL(std::string url, std::string title) {
    auto item = std::make_shared<ShareItem>();
    item->type_ = ShareType::URL;
    item->url_ = std::move(url);
    item->title_ = std::move(title);
    return item;
}

std::shared_ptr<ShareItem> ShareItem::text(std::string text) {
    auto item = std::make_shared<ShareItem>();
    item->type_ = ShareType::Text;
    item->text_ = std::move(text);
    return item;
}

std::shared_ptr<Sharer> Sharer::shareItem(std::string_view sharerClass, const std::shared_ptr<ShareItem>& item) {
    auto sharer = platform::ClassRegistry::shared().createAs<Sharer>(sharerClass);
    if (!sharer) return nullptr;
    ShareCenter::pushOnFavorites(sharerClass, item ? item->shareType() : ShareType::Undefined);
    sharer->setItem(item);
    sharer->share();
    return sharer;
}

void Sharer::share() {
    InterimCalls::record(className() + ".share");
    if (!isAuthorized()) {
        pendingShare_ = true;
        promptAuthorization();
        return;
    }
    const bool sendsAtOnce =
        sns::sharing::ShareConfiguration::sharedInstance()->configurationValue("allowAutoShare").boolValue();
    InterimCalls::record(className() + (sendsAtOnce ? ".tryToSend" : ".show"));
}

bool Sharer::isAuthorized() const { return InterimCalls::isAuthorized(className()); }

bool Sharer::authorize() {
    InterimCalls::record(className() + ".authorize");
    if (isAuthorized()) return true;
    promptAuthorization();
    return false;
}

void Sharer::promptAuthorization() {
    InterimCalls::record(className() + ".promptAuthorization");
    const bool success = InterimCalls::loginSucceeds();
    if (success) InterimCalls::setAuthorizedForTesting(className(), true);
    auto info = platform::Dictionary::make();
    info->set("success", platform::Value(success));
    platform::NotificationCenter::defaultCenter().post(kShareAuthDidFinish, shared_from_this(), info);
}

void Sharer::logout() {
    InterimCalls::record(className() + ".logout");
    InterimCalls::setAuthorizedForTesting(className(), false);
}

bool ShareLogout::send(std::string_view sharerClass) {
    auto sharer = platform::ClassRegistry::shared().createAs<Sharer>(sharerClass);
    if (!sharer) return false;
    sharer->logout();
    common::ext::BIndicator::showMessageAndFadeOut(std::string("Logged Out!"));
    return true;
}

std::shared_ptr<ShareCenter> ShareCenter::currentHelper() {
    static const auto helper = std::make_shared<ShareCenter>();
    return helper;
}

void ShareCenter::pushOnFavorites(std::string_view sharerClass, ShareType type) {
    InterimCalls::record("ShareCenter.pushOnFavorites " + std::string(sharerClass) + " " + sharingTypeName(type));
}

void ShareCenter::hideCurrentViewControllerAnimated(bool animated) {
    InterimCalls::record("ShareCenter.hideCurrentViewControllerAnimated");
    auto helper = currentHelper();
    auto controller = helper->currentView();
    helper->current_.reset();
    if (controller) controller->dismissViewControllerAnimated(animated);
}

void ShareCenter::setCurrentView(const std::shared_ptr<platform::ui::UIViewController>& controller) {
    current_ = controller;
}

}  // namespace app::core::interim
