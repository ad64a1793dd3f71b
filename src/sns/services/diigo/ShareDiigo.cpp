#include "src/sns/services/diigo/ShareDiigo.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Value.h"
#include "platform/ui/UIAlertView.h"
#include "src/sns/connectorkit/BookmarkFormFields.h"
#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/forms/ShareFormController.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::diigo {

using platform::Value;
using sharing::ShareLocalizedFormat;
using sharing::ShareRequest;

namespace {

constexpr const char* kShareDiigoWebAddress = "https://www.diigo.com";

std::string shareDiigoConfiguration(std::string_view key) {
    return sharing::ShareConfiguration::sharedInstance()->configurationValue(key).str();
}

class ShareDiigoClass final : public sharing::SharerClass {
public:
    ShareDiigoClass() : SharerClass("ShareDiigo") {}
    std::string sharerTitle() const override { return "Diigo"; }
    bool canShareURL() const override { return true; }
    std::optional<std::string> authorizationFormCaption() const override {
        return ShareLocalizedFormat("Create an account at %@", {Value(kShareDiigoWebAddress)});
    }

protected:
    sharing::SharerRef make() const override { return platform::ui::UIViewController::make<ShareDiigo>(); }
};

// A form value as the text typed (a password row holds a Secret).
platform::Secret shareDiigoFormSecret(const Value& value) {
    if (auto secret = value.as<platform::Secret>()) return *secret;
    return platform::Secret(value.isString() ? value.str() : std::string());
}

}  // namespace

std::shared_ptr<sharing::SharerClass> ShareDiigo::makeClass() { return std::make_shared<ShareDiigoClass>(); }

std::optional<platform::net::Url> ShareDiigo::bookmarksURL(const std::string& query) {
    std::string address = shareDiigoConfiguration("diigoURL") + "/api/v2/bookmarks";
    if (!query.empty()) address += "?" + query;
    return platform::net::Url::parse(address);
}

sharing::ShareRequestRef ShareDiigo::startRequest(const std::string& query, std::optional<std::string> body,
                                                  ShareRequest::FinishSelector finished, std::string user,
                                                  const platform::Secret& password) {
    const bool post = body.has_value();
    auto request = ShareRequest::create(bookmarksURL(query), std::move(body), shared_from_this(), std::move(finished),
                                        post ? "POST" : "GET", false);
    request->setBasicCredentials(std::move(user), password);
    setRequest(request);
    request->start();
    return request;
}

// ---- login ----

void ShareDiigo::authorizationFormValidate(sharing::ShareFormController& form) {
    if (!quiet())
        sharing::ShareActivityIndicator::currentIndicator()->displayActivity(ShareLocalizedFormat("Logging In..."));
    const platform::DictRef values = form.formValues();
    const std::string user = values ? values->get("username").description() : std::string();
    const platform::Secret password = shareDiigoFormSecret(values ? values->get("password") : Value());
    setPendingForm(form.selfAs<sharing::ShareFormController>());
    const std::string query = "key=" + sharing::SharePercentEscapeString(shareDiigoConfiguration("diigoKey")) +
                              "&count=1&user=" + sharing::SharePercentEscapeString(user);
    startRequest(query, std::nullopt, ShareRequest::FinishSelector::of(&ShareDiigo::authFinished), user, password);
}

void ShareDiigo::authFinished(ShareRequest& request) {
    const auto keep = selfAs<ShareDiigo>();
    sharing::ShareActivityIndicator::currentIndicator()->hide();
    if (request.success()) {
        if (pendingForm()) pendingForm()->saveForm();
    } else {
        const int status = request.response() ? request.response()->statusCode() : 0;
        const std::string message =
            status == 401
                ? ShareLocalizedFormat("Sorry, %@ did not accept your credentials. Please try again.",
                                       {Value(sharerTitle())})
                : ShareLocalizedFormat("Sorry, %@ encountered an error. Please try again.", {Value(sharerTitle())});
        platform::ui::UIAlertView::create(ShareLocalizedFormat("Login Error"), message, nullptr,
                                          ShareLocalizedFormat("Close"))
            ->show();
    }
    authDidFinish(request.success());
}

// ---- sending ----

std::vector<sharing::ShareFormFieldSettingsRef> ShareDiigo::shareFormFieldsForType(int type) {
    if (type != sharing::ShareTypeURL) return {};
    return bookmarkFormFields(item(), BookmarkRows::WithNotesAndShared);
}

bool ShareDiigo::send() {
    if (!validateItem()) return false;
    const auto& shared = item();
    const std::string body =
        platform::format("key=%@&url=%@&title=%@&tags=%@&desc=%@&shared=%@",
                         {Value(sharing::SharePercentEscapeString(shareDiigoConfiguration("diigoKey"))),
                          Value(sharing::SharePercentEscapeURL(shared->url())),
                          Value(sharing::SharePercentEscapeString(shared->title())),
                          Value(sharing::SharePercentEscapeString(shared->tags())),
                          Value(sharing::SharePercentEscapeString(shared->text())),
                          Value(shared->customBoolForSwitchKey("shared") ? "yes" : "no")});
    const std::optional<platform::Secret> user = getAuthValueForKey("username");
    const std::optional<platform::Secret> password = getAuthValueForKey("password");
    startRequest({}, body, ShareRequest::FinishSelector::of(&ShareDiigo::sendFinished),
                 user ? user->reveal() : std::string(), password.value_or(platform::Secret()));
    sendDidStart();
    return true;
}

void ShareDiigo::sendFinished(ShareRequest& request) {
    const auto keep = selfAs<ShareDiigo>();
    if (request.success()) {
        const std::string& body = request.data();
        if (body.empty() || body.find("bookmark") != std::string::npos) sendDidFinish();
        else failSaving();
        return;
    }
    if (request.response() && request.response()->statusCode() == 401) {
        shouldReloginWithPendingAction(sharing::SharePendingSend);
        return;
    }
    failSaving();
}

void ShareDiigo::failSaving() {
    sendDidFailWithError(sharing::ShareCenter::error("There was a problem saving to %@.", {Value(sharerTitle())}));
}

}  // namespace sns::services::diigo
