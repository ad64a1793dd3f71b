#pragma once
// The application's sharing configurator, installed once at launch. It answers the service
// credentials, addresses and favourites the application uses; every other key keeps the
// framework's default.
//
// Each text value is a setting read like the backend addresses (core::settingValue): the
// environment variable "TVAPP_SHARE_" + the key in upper case with "_" between its words
// (sinaWeiboConsumerKey: TVAPP_SHARE_SINA_WEIBO_CONSUMER_KEY; appURL: TVAPP_SHARE_APP_URL),
// then the user default named as the key, then the built-in value. Numbers, lists and the bar
// tints are fixed. Values are never logged.
//
// Service addresses are keys of this table too, so a run or a test can point a service at a
// loopback peer or the fixture backend: one key per base address, named after the service
// ("diigoURL", "doubanURL", "sinaWeiboShortURLBase"), holding scheme, host and any base path
// without a closing "/"; the connector appends its paths. The built-in value is the service's
// published https address, or the fixture backend's for the services the application reaches
// through it (Tencent, Renren). Each service adds its own keys beside its other keys here.
// Tokens and secrets go only over https or to loopback, whatever an address says
// (ServiceTransportPolicy).
#include <memory>
#include <string>
#include <string_view>

#include "src/sns/sharing/lifecycle/DefaultShareConfigurator.h"

namespace app::core {

class AppShareConfigurator : public sns::sharing::DefaultShareConfigurator {
public:
    static std::shared_ptr<AppShareConfigurator> create();

    platform::Value valueForKey(std::string_view key) const override;
    // "ShareTwitter": red 0, green 151, blue 222; "ShareFacebook": red 59, green 89, blue 152;
    // any other screen: absent.
    platform::Value barTintForView(const platform::Object& viewController) const override;

    // The environment variable of a key's setting.
    static std::string environmentNameForKey(std::string_view key);

    std::string className() const override { return "AppShareConfigurator"; }

protected:
    AppShareConfigurator() = default;

private:
    static const Table& appTable();
};

}  // namespace app::core
