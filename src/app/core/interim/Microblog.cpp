#include "src/app/core/interim/Microblog.h"

#include "platform/ui/UIViewController.h"
#include "src/app/core/interim/InterimCalls.h"

namespace app::core::interim {

std::shared_ptr<SinaEngine> SinaEngine::create(const platform::Secret& appKey, const platform::Secret& appSecret) {
    auto engine = std::make_shared<SinaEngine>(appKey, appSecret);
    engine->refresh();
    return engine;
}

SinaEngine::SinaEngine(const platform::Secret& appKey, const platform::Secret& appSecret)
    : appKey_(appKey), appSecret_(appSecret) {}

void SinaEngine::refresh() {
    InterimCalls::record("SinaEngine.refresh");
    loggedIn_ = InterimCalls::isAuthorized("SinaEngine");
}

SinaEngineDelegate* SinaEngine::delegateRole(std::shared_ptr<platform::Object>& holder) const {
    holder = delegate_.lock();
    return dynamic_cast<SinaEngineDelegate*>(holder.get());
}

void SinaEngine::logIn() {
    InterimCalls::record("SinaEngine.logIn");
    if (!InterimCalls::loginSucceeds()) return;
    InterimCalls::setAuthorizedForTesting("SinaEngine", true);
    loggedIn_ = true;
    std::shared_ptr<platform::Object> holder;
    if (auto* delegate = delegateRole(holder)) delegate->engineDidLogIn(*this);
}

void SinaEngine::logOut() {
    InterimCalls::record("SinaEngine.logOut");
    InterimCalls::setAuthorizedForTesting("SinaEngine", false);
    loggedIn_ = false;
    std::shared_ptr<platform::Object> holder;
    if (auto* delegate = delegateRole(holder)) delegate->engineDidLogOut(*this);
}

std::shared_ptr<WeiboShareViewController> WeiboShareViewController::create() {
    return make<WeiboShareViewController>();
}

}  // namespace app::core::interim
