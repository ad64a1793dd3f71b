#pragma once
// ShareConfiguration: the process-wide holder of the installed configurator, through which the
// sharing framework reads every setting (configurationValue). The application installs its
// configurator once at launch; the framework must not be used before.
//
// A look-up logs the key and whether a value was found, never the value (keys and secrets are
// values). Install and instance look-up are serialised by one lock; look-ups may come from any
// thread.
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "src/sns/sharing/lifecycle/DefaultShareConfigurator.h"

namespace sns::sharing {

inline constexpr const char* kIllegalStateException = "IllegalStateException";

class ShareConfiguration;
using ShareConfigurationRef = std::shared_ptr<ShareConfiguration>;

class ShareConfiguration : public platform::Object {
public:
    // Installs the configurator and answers the singleton. When one is installed already, throws
    // platform::Exception "IllegalStateException" and keeps the first.
    static ShareConfigurationRef sharedInstanceWithConfigurator(std::shared_ptr<DefaultShareConfigurator> configurator);
    // The singleton; before the install, throws platform::Exception "IllegalStateException".
    static ShareConfigurationRef sharedInstance();

    // The configurator's value for the key, or absent. "barTintForView:" is asked with `object`
    // (the screen); other keys ignore it.
    platform::Value configurationValue(std::string_view key, const platform::ObjectRef& object = nullptr) const;
    const std::shared_ptr<DefaultShareConfigurator>& configurator() const noexcept { return configurator_; }

    // Forgets the installed configuration, as at process start.
    static void resetForTesting();

    std::string className() const override { return "ShareConfiguration"; }

private:
    explicit ShareConfiguration(std::shared_ptr<DefaultShareConfigurator> configurator)
        : configurator_(std::move(configurator)) {}

    const std::shared_ptr<DefaultShareConfigurator> configurator_;
};

// The installed configuration's value for a key, the one way the sharing code reads a setting:
// setting() the value as it stands (absent when none; "barTintForView:" asked with the
// screen), settingText() its text, settingFlag() its switch (boolValue).
platform::Value setting(std::string_view key, const platform::ObjectRef& object = nullptr);
std::string settingText(std::string_view key);
bool settingFlag(std::string_view key);

}  // namespace sns::sharing
