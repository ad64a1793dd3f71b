#pragma once
// Base of every reference-counted object that can sit in a Value or hand out itself.
#include <memory>
#include <string>

namespace platform {

class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object();

    // The class name used in descriptions and exception texts.
    virtual std::string className() const;
    // Text form used by "%@" and the description rule; defaults to "<ClassName: 0xADDR>".
    virtual std::string description() const;
    // Object equality as the platform's isEqual:; identity by default.
    virtual bool isEqual(const Object& other) const;

    // This object through a shared pointer (null when it is no T), for an object some holder
    // keeps: it never makes the object's first holder, and throws std::bad_weak_ptr for an
    // object nobody holds, whatever the build.
    template <class T>
    std::shared_ptr<T> selfAs() {
        return std::dynamic_pointer_cast<T>(sharedSelf());
    }

protected:
    // The shared pointer selfAs() casts: one sharing the owners' count. An object counted by
    // other means (a container held through Ref) gives one that holds a count of its own.
    virtual std::shared_ptr<Object> sharedSelf();
};

using ObjectRef = std::shared_ptr<Object>;

}  // namespace platform
