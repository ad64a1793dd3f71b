#pragma once
// The consumer (the application at the service): its key and its secret.
#include <memory>
#include <string>

#include "platform/foundation/Secret.h"

namespace sns::sharing::oauth {

class OAuth1Consumer;
using OAuth1ConsumerRef = std::shared_ptr<OAuth1Consumer>;

class OAuth1Consumer {
public:
    OAuth1Consumer(std::string key, platform::Secret secret) : key_(std::move(key)), secret_(std::move(secret)) {}
    static OAuth1ConsumerRef create(std::string key, platform::Secret secret) {
        return std::make_shared<OAuth1Consumer>(std::move(key), std::move(secret));
    }

    const std::string& key() const { return key_; }
    void setKey(std::string key) { key_ = std::move(key); }
    const platform::Secret& secret() const { return secret_; }
    void setSecret(platform::Secret secret) { secret_ = std::move(secret); }

private:
    std::string key_;
    platform::Secret secret_;
};

}  // namespace sns::sharing::oauth
