#pragma once
// A sharer class told as data rather than written as a subclass: its title, id, share types,
// login caption and rows, what logout removes and how an instance is made. DescribedSharerClass
// answers from the traits over the class it extends: SharerClass, or ShareOAuthSharerClass for
// an OAuth 1.0 sharer (whose own logout removes the stored token and the authorise page's
// cookies). Every member has its default here, so a list that names only some is complete and
// an unnamed answer is the base's.
//
// Main thread only, as the class side is.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/sns/sharing/lifecycle/SharerClass.h"

namespace sns::sharing {

struct SharerTraits {
    std::string name{};
    std::string title{};
    // The title looked up in the application's strings each time it is asked (none: `title`);
    // the lookup names its key where it is written, so the strings check can see it.
    std::function<std::string()> localizedTitle{};
    // The id credentials and favourites are kept under; empty: the name.
    std::string id{};
    bool url = false, text = false, image = false, file = false, userInfo = false;
    bool offline = true;                                                    // canShareOffline
    bool autoShare = true;                                                  // canAutoShare
    std::function<bool()> canShare{};                                       // none: YES
    std::function<std::optional<std::string>()> caption{};                  // none: no caption
    std::function<std::vector<ShareFormFieldSettingsRef>()> loginFields{};  // none: the base's rows
    // A user default logout removes before the rest (none: nothing).
    const char* userInfoDefault = nullptr;
    // Logout in place of the base's; none: the base's.
    std::function<void(const SharerClass&)> logout{};
    std::function<SharerRef()> make{};
};

// The title as the traits give it (looked up when localizedTitle); removes a user default.
std::string sharerTraitsTitle(const SharerTraits& traits);
void removeSharerUserDefault(const char* key);

template <class Base>
class DescribedSharerClass final : public Base {
public:
    static std::shared_ptr<DescribedSharerClass> create(SharerTraits traits) {
        return std::shared_ptr<DescribedSharerClass>(new DescribedSharerClass(std::move(traits)));
    }

    std::string sharerTitle() const override { return sharerTraitsTitle(traits_); }
    std::string sharerId() const override { return traits_.id.empty() ? Base::sharerId() : traits_.id; }
    bool canShareURL() const override { return traits_.url; }
    bool canShareText() const override { return traits_.text; }
    bool canShareImage() const override { return traits_.image; }
    bool canShareFile() const override { return traits_.file; }
    bool canGetUserInfo() const override { return traits_.userInfo; }
    bool canShareOffline() const override { return traits_.offline; }
    bool canAutoShare() const override { return traits_.autoShare; }
    bool canShare() const override { return !traits_.canShare || traits_.canShare(); }
    std::optional<std::string> authorizationFormCaption() const override {
        return traits_.caption ? traits_.caption() : Base::authorizationFormCaption();
    }
    std::vector<ShareFormFieldSettingsRef> authorizationFormFields() const override {
        return traits_.loginFields ? traits_.loginFields() : Base::authorizationFormFields();
    }
    void logout() const override {
        if (traits_.userInfoDefault) removeSharerUserDefault(traits_.userInfoDefault);
        if (traits_.logout) traits_.logout(*this);
        else Base::logout();
    }

protected:
    SharerRef make() const override { return traits_.make ? traits_.make() : nullptr; }

private:
    explicit DescribedSharerClass(SharerTraits traits) : Base(traits.name), traits_(std::move(traits)) {}

    SharerTraits traits_;
};

}  // namespace sns::sharing
