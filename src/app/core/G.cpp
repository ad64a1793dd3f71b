/*
 * Keeps the process-wide registry as one lazily made dictionary behind a holder that is never
 * destroyed. Writes go through setValue, which calls initData first. Reads and remove only look,
 * so before any write they answer absent without making the dictionary.
 */
#include "src/app/core/G.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NoDestructor.h"
#include "src/app/core/MainThread.h"

namespace app::core {

namespace {

// Never destroyed: singletons held here may still be reached while the process exits.
platform::DictRef& registryDict() {
    static platform::NoDestructor<platform::DictRef> d;
    return *d;
}

}  // namespace

void G::initData() {
    platform::DictRef& d = registryDict();
    if (!d) d = platform::Dictionary::make();
}

void G::setValue(platform::Value value, std::string_view key) {
    TVAPP_DCHECK_MAIN_THREAD();
    initData();
    // An absent value deletes the key rather than storing an empty entry.
    if (value.isAbsent()) registryDict()->remove(key);
    else registryDict()->set(key, std::move(value));
}

platform::Value G::valueForKey(std::string_view key) {
    TVAPP_DCHECK_MAIN_THREAD();
    const platform::DictRef& d = registryDict();
    return d ? d->get(key) : platform::Value();
}

platform::Value G::remove(std::string_view key) {
    TVAPP_DCHECK_MAIN_THREAD();
    const platform::DictRef& d = registryDict();
    if (!d) return {};
    platform::Value held = d->get(key);
    d->remove(key);
    return held;
}

platform::DictRef G::dict() { return registryDict(); }

// Exactly five keys are reserved, and the match is exact and case-sensitive.
bool G::isReservedKey(std::string_view key) {
    return key == kGUserKey || key == kGLocationKey || key == kGCurrentAddressKey || key == kGReportUploaderKey ||
           key == kGWeatherMgrKey;
}

size_t G::addConfiguration(const platform::Dictionary& reply) {
    TVAPP_DCHECK_MAIN_THREAD();
    size_t copied = 0;
    for (const auto& entry : reply.entries()) {
        if (isReservedKey(entry.key)) {
            platform::logf("[G] configuration key %@ is reserved, ignored", entry.key);
            continue;
        }
        // Goes through setValue, so an entry whose value is absent removes that key and is still
        // counted.
        setValue(entry.value, entry.key);
        ++copied;
    }
    return copied;
}

// The next setValue makes a new, empty dictionary.
void G::resetForTesting() { registryDict().reset(); }

}  // namespace app::core
