/*
 * Default Object behaviour: a demangled class name without namespaces, a description holding the
 * object's address, and identity equality.
 */
#include "platform/foundation/Object.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "platform/foundation/Handle.h"

namespace platform {

Object::~Object() = default;

std::string Object::className() const {
    // The dynamic type's own name, without its namespaces.
    const char* raw = typeid(*this).name();
    int status = 0;
    UniqueHandle<char, ::free> demangled(abi::__cxa_demangle(raw, nullptr, nullptr, &status));
    std::string name = (status == 0 && demangled) ? demangled.get() : raw;
    // Only namespaces before the first '<' are cut, so "platform::Box<std::string>" becomes
    // "Box<std::string>"; a failed demangle keeps the raw mangled name.
    size_t cut = name.rfind("::", name.find('<'));
    if (cut != std::string::npos) name.erase(0, cut + 2);
    return name;
}

std::string Object::description() const {
    char addr[32];
    std::snprintf(addr, sizeof addr, "%p", static_cast<const void*>(this));
    return "<" + className() + ": " + addr + ">";
}

bool Object::isEqual(const Object& other) const { return this == &other; }

// Throws std::bad_weak_ptr when no shared_ptr owns this object.
std::shared_ptr<Object> Object::sharedSelf() { return shared_from_this(); }

}  // namespace platform
