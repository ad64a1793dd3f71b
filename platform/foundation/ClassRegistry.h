#pragma once
// Classes looked up by name: name -> factory, plus an optional metaobject per class for
// class-level operations (a sharer's title, can-share, logout). Filled explicitly at start-up;
// unknown names answer null. Thread-safe.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/Object.h"

namespace platform {

class ClassRegistry {
    struct Entry;
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    using Classes = std::unordered_map<std::string, Entry, Hash, std::equal_to<>>;

public:
    using Factory = std::function<ObjectRef()>;
    // What was registered at one moment, to be put back (opaque).
    class Contents {
        friend class ClassRegistry;
        std::shared_ptr<const Classes> classes;
    };

    // The process-wide registry.
    static ClassRegistry& shared();

    ClassRegistry() = default;
    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

    // Registers (or replaces) a class. A null factory makes create() answer null.
    void registerClass(std::string name, Factory factory, ObjectRef meta = nullptr);
    // Forgets the class; an unknown name is ignored.
    void unregisterClass(std::string_view name);
    bool has(std::string_view name) const;
    // A new instance, or null for an unknown name. The factory runs outside the registry lock.
    ObjectRef create(std::string_view name) const;
    // The class's metaobject, or null.
    ObjectRef meta(std::string_view name) const;

    template <class T>
    std::shared_ptr<T> createAs(std::string_view name) const {
        return std::dynamic_pointer_cast<T>(create(name));
    }
    template <class T>
    std::shared_ptr<T> metaAs(std::string_view name) const {
        return std::dynamic_pointer_cast<T>(meta(name));
    }

    // Every class registered now; restoreForTesting puts exactly those back, so that what one
    // test registers (or takes away) is gone before the next.
    Contents contentsForTesting() const;
    void restoreForTesting(const Contents& contents);

private:
    struct Entry {
        Factory factory;
        ObjectRef meta;
    };
    mutable platform::Mutex mutex_;
    Classes classes_ GUARDED_BY(mutex_);
};

}  // namespace platform
