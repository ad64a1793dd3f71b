#include "platform/foundation/ClassRegistry.h"

#include "platform/foundation/NoDestructor.h"

namespace platform {

ClassRegistry& ClassRegistry::shared() {
    static NoDestructor<ClassRegistry> r;  // lives until the process ends
    return *r;
}

// The entry replaced or taken away (what its factory captures, its metaobject) goes after the
// lock is let go: it may be their last holder, and their destructors may use the registry.
void ClassRegistry::registerClass(std::string name, Factory factory, ObjectRef meta) {
    Entry entry{std::move(factory), std::move(meta)};
    platform::MutexLock lock(mutex_);
    std::swap(classes_[std::move(name)], entry);
}

void ClassRegistry::unregisterClass(std::string_view name) {
    Entry gone;
    platform::MutexLock lock(mutex_);
    if (auto it = classes_.find(name); it != classes_.end()) {
        gone = std::move(it->second);
        classes_.erase(it);
    }
}

bool ClassRegistry::has(std::string_view name) const {
    platform::MutexLock lock(mutex_);
    return classes_.find(name) != classes_.end();
}

ObjectRef ClassRegistry::create(std::string_view name) const {
    Factory f;
    {
        platform::MutexLock lock(mutex_);
        auto it = classes_.find(name);
        if (it == classes_.end()) return nullptr;
        f = it->second.factory;
    }
    return f ? f() : nullptr;
}

ObjectRef ClassRegistry::meta(std::string_view name) const {
    platform::MutexLock lock(mutex_);
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : it->second.meta;
}

ClassRegistry::Contents ClassRegistry::contentsForTesting() const {
    Contents contents;
    platform::MutexLock lock(mutex_);
    contents.classes = std::make_shared<const Classes>(classes_);
    return contents;
}

void ClassRegistry::restoreForTesting(const Contents& contents) {
    Classes restored = contents.classes ? *contents.classes : Classes();
    // The entries taken away (and what their factories hold) go after the lock is let go.
    platform::MutexLock lock(mutex_);
    classes_.swap(restored);
}

}  // namespace platform
