#pragma once
// Stand-ins of the Sina Weibo engine and the status compose screen. The engine keeps its
// application key and secret as secrets, is logged in only when a test scripted "SinaEngine" as
// authorised, and never obtains, stores or logs a token: a login is recorded and succeeds only
// when scripted to, telling the delegate as the real engine would.
//
// Main thread only.
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Secret.h"
#include "src/common/ext/XUIViewController.h"

namespace app::core::interim {

class SinaEngine;

// The engine's delegate operations used by the application (asked by dynamic_cast).
class SinaEngineDelegate {
public:
    virtual ~SinaEngineDelegate() = default;
    virtual void engineDidLogIn(SinaEngine&) {}
    virtual void engineDidLogOut(SinaEngine&) {}
};

class SinaEngine final : public platform::Object {
public:
    // initWithAppKey:appSecret:, then the stored authorisation is read (refresh).
    static std::shared_ptr<SinaEngine> create(const platform::Secret& appKey, const platform::Secret& appSecret);

    void refresh();
    bool isLoggedIn() const { return loggedIn_; }
    // Scripted success: logged in, then engineDidLogIn. Otherwise only recorded.
    void logIn();
    // Forgets the authorisation, then engineDidLogOut.
    void logOut();

    void setRootViewController(const std::shared_ptr<platform::ui::UIViewController>& controller) {
        rootViewController_ = controller;
    }
    std::shared_ptr<platform::ui::UIViewController> rootViewController() const { return rootViewController_.lock(); }
    void setDelegate(const std::shared_ptr<platform::Object>& delegate) { delegate_ = delegate; }
    void setRedirectURI(std::string uri) { redirectURI_ = std::move(uri); }
    const std::string& redirectURI() const noexcept { return redirectURI_; }
    void setIsUserExclusive(bool exclusive) { userExclusive_ = exclusive; }
    bool isUserExclusive() const noexcept { return userExclusive_; }
    std::string className() const override { return "SinaEngine"; }

    SinaEngine(const platform::Secret& appKey, const platform::Secret& appSecret);

private:
    SinaEngineDelegate* delegateRole(std::shared_ptr<platform::Object>& holder) const;

    platform::Secret appKey_, appSecret_;
    std::weak_ptr<platform::ui::UIViewController> rootViewController_;
    std::weak_ptr<platform::Object> delegate_;
    std::string redirectURI_;
    bool userExclusive_ = false;
    bool loggedIn_ = false;
};

// The compose screen: 0 a new status, 1 a comment, 2 a forward.
class WeiboShareViewController : public common::ext::XUIViewController {
public:
    static std::shared_ptr<WeiboShareViewController> create();
    int postType() const noexcept { return postType_; }
    void setPostType(int type) { postType_ = type; }
    const std::string& content() const noexcept { return content_; }
    void setContent(std::string content) { content_ = std::move(content); }
    std::string className() const override { return "WeiboShareViewController"; }

private:
    int postType_ = 0;
    std::string content_;
};

}  // namespace app::core::interim
