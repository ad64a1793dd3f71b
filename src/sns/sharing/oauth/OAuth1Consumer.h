/*
 * A plain value holder: the key and secret are set at construction, can be replaced later through
 * the setters, and are not checked.
 */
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
    OAuth1Consumer(std::string key, const platform::Secret& secret) : key_(std::move(key)), secret_(secret) {}
    // Wraps the consumer in the shared pointer that OAuth1ConsumerRef holders expect.
    static OAuth1ConsumerRef create(std::string key, const platform::Secret& secret) {
        return std::make_shared<OAuth1Consumer>(std::move(key), secret);
    }

    const std::string& key() const { return key_; }
    void setKey(std::string key) { key_ = std::move(key); }
    const platform::Secret& secret() const { return secret_; }
    void setSecret(const platform::Secret& secret) { secret_ = secret; }

private:
    std::string key_;
    platform::Secret secret_;
};

}  // namespace sns::sharing::oauth
