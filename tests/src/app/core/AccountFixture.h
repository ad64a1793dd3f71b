#pragma once
// A fresh store (StoreFixture), an empty registry G, and a record of the login and logout
// notifications posted during the test.
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "src/app/core/BUser.h"
#include "src/app/core/G.h"
#include "tests/src/app/core/StoreFixture.h"

namespace app::core::test {

class AccountFixture : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        G::resetForTesting();
        auto& center = platform::NotificationCenter::defaultCenter();
        loginToken_ = center.addObserver(kNotifyLogin, nullptr, [this](const auto& n) { posted.push_back(n.name); });
        logoutToken_ = center.addObserver(kNotifyLogout, nullptr, [this](const auto& n) { posted.push_back(n.name); });
    }
    void TearDown() override {
        loginToken_.remove();
        logoutToken_.remove();
        G::resetForTesting();
        StoreFixture::TearDown();
    }

    // What a new launch sees: an empty registry and a newly opened database file.
    static void relaunch() {
        G::resetForTesting();
        Dao::resetForTesting();
    }

    // The user record row of the key/value cache, as another connection reads it.
    std::optional<std::string> storedUserText() {
        return raw().stringForQuery("select value from cache where domain=? and key=?", "G", "USER");
    }

    static BUserRef viewer() {
        return BUser::initWithDictionary(platform::Value(platform::Dictionary::of({
            {"uid", "1001"},
            {"username", "viewer"},
            {"password", "5ebe2294ecd0e0f08eab7690d2a6ee69"},
            {"email", "viewer@example.invalid"},
            {"name", "热心观众"},
            {"ukey", "k1001-secret-key"},
        })));
    }

    std::vector<std::string> posted;

private:
    platform::NotificationCenter::Token loginToken_, logoutToken_;
};

}  // namespace app::core::test
