/*
 * Holds user defaults in a mutable dictionary guarded by mutex_ and writes it through to a
 * property-list file on every change. The constructor loads the file if present. An unreadable
 * file sets moveAsideFirst_, so the first writeLocked() moves it aside with SetAside before
 * replacing it, and refuses to write when that move fails. setObject() stores a frozen deep copy
 * checked by PropertyList::isValid, and the typed getters all go through objectForKey(). A
 * process-wide shared instance sits behind its own mutex and can be dropped and rebuilt.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SetAside.h"

namespace platform {

namespace {

constexpr unsigned kFileMode = 0600;
// Added to the name of a file that does not read, when it is moved aside.
constexpr const char* kCorruptSuffix = ".corrupt";

platform::Mutex& standardMutex() {
    static NoDestructor<platform::Mutex> m;
    return *m;
}
// Reached only with standardMutex() held, so making and dropping the shared instance cannot race.
UserDefaultsRef& standardInstance() REQUIRES(standardMutex()) {
    static NoDestructor<UserDefaultsRef> p;
    return *p;
}

// A deep copy whose containers are all immutable; absent when a member cannot be stored.
bool frozenCopy(const Value& v, Value& out) {
    // Recurses into arrays and dictionaries, and out is assigned only once every member has
    // copied. A member of any other kind, at any depth, fails the whole copy: an array holding a
    // dictionary that holds such a member returns false with out untouched.
    switch (v.kind()) {
        case ValueKind::Array: {
            std::vector<Value> items;
            items.reserve(v.array()->count());
            for (const Value& item : *v.array()) {
                Value c;
                if (!frozenCopy(item, c)) return false;
                items.push_back(std::move(c));
            }
            out = Value(Array::make(std::move(items), false));
            return true;
        }
        case ValueKind::Dictionary: {
            DictRef d = Dictionary::make(true);
            for (const auto& e : *v.dict()) {
                Value c;
                if (!frozenCopy(e.value, c)) return false;
                d->set(e.key, std::move(c));
            }
            d->setImmutable();
            out = Value(std::move(d));
            return true;
        }
        case ValueKind::String:
        case ValueKind::Number:
        case ValueKind::Data:
        case ValueKind::Date: out = v; return true;
        default: return false;
    }
}

}  // namespace

UserDefaultsRef UserDefaults::standardUserDefaults() {
    platform::MutexLock lock(standardMutex());
    UserDefaultsRef& p = standardInstance();
    if (!p)
        p = std::make_shared<UserDefaults>(
            FileUtil::join(Paths::preferencesDirectory(), Bundle::bundleIdentifier() + ".plist"));
    return p;
}

void UserDefaults::resetStandard() {
    UserDefaultsRef old;
    {
        platform::MutexLock lock(standardMutex());
        // Moves the instance into a local so that its last reference, if this was it, is released
        // after the lock is dropped rather than while standardMutex() is held.
        old = std::move(standardInstance());
        standardInstance().reset();
    }
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)), values_(Dictionary::make(true)) {
    // A missing file leaves the defaults empty and moveAsideFirst_ false, so the first write
    // simply creates it.
    if (!FileUtil::fileExists(path_)) return;
    ErrorRef error;
    const Value v = PropertyList::readFile(path_, &error);
    if (v.isDictionary()) {
        // Members are immutable as read; the top level stays ours to change.
        values_->addEntriesFrom(*v.dict());
        return;
    }
    logf("[UserDefaults] cannot read %@: %@", path_,
         error ? error->localizedDescription() : std::string("the root is not a dictionary"));
    moveAsideFirst_ = true;
}

Value UserDefaults::objectForKey(std::string_view key) const {
    platform::MutexLock lock(mutex_);
    return values_->get(key);
}

void UserDefaults::setObject(std::string_view key, const Value& value) {
    if (value.isAbsent()) {
        removeObject(key);
        return;
    }
    Value stored;
    // Validation happens before the lock is taken, so a rejected value throws without touching
    // values_ or dirty_.
    if (!frozenCopy(value, stored) || !PropertyList::isValid(stored))
        throw Exception(kInvalidArgumentException,
                        format("Attempt to insert non-property list object %@ for key %@",
                               {value.isObject() ? Value(value.object()->className()) : value, Value(key)}));
    platform::MutexLock lock(mutex_);
    values_->set(key, std::move(stored));
    dirty_ = true;
    // A failed write leaves dirty_ set, so a later synchronize() tries again; setObject() itself
    // ignores the result.
    writeLocked();
}

void UserDefaults::removeObject(std::string_view key) {
    platform::MutexLock lock(mutex_);
    // Removing a missing key changes nothing and does not write.
    if (!values_->has(key)) return;
    values_->remove(key);
    dirty_ = true;
    writeLocked();
}

bool UserDefaults::boolForKey(std::string_view key) const { return objectForKey(key).boolValue(); }

long long UserDefaults::integerForKey(std::string_view key) const { return objectForKey(key).longLongValue(); }

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    const Value v = objectForKey(key);
    if (v.isString()) return v.str();
    if (v.isNumber()) return v.description();
    return std::nullopt;
}

DictRef UserDefaults::dictionaryForKey(std::string_view key) const { return objectForKey(key).dict(); }

ArrayRef UserDefaults::arrayForKey(std::string_view key) const { return objectForKey(key).array(); }

DictRef UserDefaults::dictionaryRepresentation() const {
    platform::MutexLock lock(mutex_);
    return values_->copy();
}

bool UserDefaults::synchronize() {
    platform::MutexLock lock(mutex_);
    if (!dirty_) return true;
    return writeLocked();
}

bool UserDefaults::writeLocked() {
    mutex_.assertHeld();
    const std::string dir = FileUtil::deletingLastPathComponent(path_);
    if (!dir.empty()) FileUtil::createDirectories(dir, 0700);
    if (moveAsideFirst_) {
        // Keep the unreadable file for inspection instead of overwriting it.
        if (FileUtil::fileExists(path_) && !SetAside::move(path_, kCorruptSuffix)) {
            logf("[UserDefaults] cannot move the unreadable %@ aside; not overwriting it", path_);
            return false;
        }
        moveAsideFirst_ = false;
    }
    ErrorRef error;
    if (!PropertyList::writeFile(Value(values_), path_, &error, kFileMode)) {
        logf("[UserDefaults] cannot write %@: %@", path_, error ? error->localizedDescription() : std::string());
        return false;
    }
    dirty_ = false;
    return true;
}

}  // namespace platform
