/*
 * Keeps the single ShareConfiguration in a slot guarded by a mutex and never destroyed.
 * sharedInstanceWithConfigurator must run before sharedInstance or any setting look-up, both of
 * which throw an IllegalStateException while the slot is empty. configurationValue asks the
 * installed configurator for each key, and the free setting helpers all go through sharedInstance.
 * resetForTesting empties the slot so that a later install succeeds.
 */
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"

namespace sns::sharing {

namespace {

struct ShareConfigurationSlot {
    platform::Mutex mutex;
    ShareConfigurationRef instance GUARDED_BY(mutex);
};

ShareConfigurationSlot& shareConfigurationSlot() {
    // Because the slot is never destroyed, its mutex and instance outlive static destruction at
    // exit, so a late look-up does not reach a destroyed object.
    static platform::NoDestructor<ShareConfigurationSlot> slot;
    return *slot;
}

}  // namespace

ShareConfigurationRef ShareConfiguration::sharedInstanceWithConfigurator(
    std::shared_ptr<DefaultShareConfigurator> configurator) {
    ShareConfigurationSlot& slot = shareConfigurationSlot();
    platform::MutexLock lock(slot.mutex);
    // A second install throws while the lock is held and leaves the first configuration in place.
    if (slot.instance)
        throw platform::Exception(kIllegalStateException,
                                  "ShareConfiguration has already been configured with a delegate.");
    // Built with new because the constructor is private and std::make_shared cannot reach it.
    slot.instance = ShareConfigurationRef(new ShareConfiguration(std::move(configurator)));
    return slot.instance;
}

ShareConfigurationRef ShareConfiguration::sharedInstance() {
    ShareConfigurationSlot& slot = shareConfigurationSlot();
    platform::MutexLock lock(slot.mutex);
    if (!slot.instance)
        throw platform::Exception(kIllegalStateException,
                                  "ShareConfiguration must be configured before use: install a subclass of "
                                  "DefaultShareConfigurator (for example AppShareConfigurator) with "
                                  "sharedInstanceWithConfigurator:.");
    return slot.instance;
}

// "barTintForView:" goes to barTintForView with the object; when the object is null the
// configurator is not asked and the result is absent. With no configurator, every key is absent.
platform::Value ShareConfiguration::configurationValue(std::string_view key, const platform::ObjectRef& object) const {
    platform::logf("[ShareConfiguration] Looking for a configuration value for %@.", std::string(key));
    platform::Value value;
    if (configurator_) {
        if (key == kBarTintForViewKey) value = object ? configurator_->barTintForView(*object) : platform::Value();
        else value = configurator_->valueForKey(key);
    }
    if (value.isNil()) {
        platform::logf("[ShareConfiguration] Didn't find a configuration value for %@.", std::string(key));
        return {};
    }
    platform::logf("[ShareConfiguration] Found configuration value for %@.", std::string(key));
    return value;
}

void ShareConfiguration::resetForTesting() {
    ShareConfigurationSlot& slot = shareConfigurationSlot();
    platform::MutexLock lock(slot.mutex);
    slot.instance.reset();
}

// Throws until a configurator has been installed, as sharedInstance does.
platform::Value setting(std::string_view key, const platform::ObjectRef& object) {
    return ShareConfiguration::sharedInstance()->configurationValue(key, object);
}

std::string settingText(std::string_view key) { return setting(key).str(); }

bool settingFlag(std::string_view key) { return setting(key).boolValue(); }

}  // namespace sns::sharing
