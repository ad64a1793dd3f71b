#pragma once
// User defaults: a dictionary of property-list values kept in one property-list file, by default
// preferencesDirectory()/<bundle identifier>.plist. Every change is written through to the file
// (atomic replace, owner-only), so nothing is lost when the process ends without a synchronize.
// A new instance reads the file again. Thread-safe.
//
// Stored values are deep immutable copies; a value a property list cannot hold raises
// NSInvalidArgumentException. A malformed file is logged, read as empty, and moved aside to
// "<file>.corrupt" (or the next free name when something other than an earlier copy holds it,
// see SetAside) before the first write replaces it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/Value.h"

namespace platform {

class UserDefaults;
using UserDefaultsRef = std::shared_ptr<UserDefaults>;

class UserDefaults {
public:
    // The shared instance, made (and read from disk) on first use.
    static UserDefaultsRef standardUserDefaults();
    // Drops the shared instance; the next standardUserDefaults() reads the file again (tests,
    // and after the data root moved).
    static void resetStandard();

    explicit UserDefaults(std::string path);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::string& path() const noexcept { return path_; }

    // Absent when missing.
    Value objectForKey(std::string_view key) const;
    // An absent value removes the key.
    void setObject(std::string_view key, const Value& value);
    void removeObject(std::string_view key);

    // Numbers and text read with the platform's rules; false / 0 when missing.
    bool boolForKey(std::string_view key) const;
    long long integerForKey(std::string_view key) const;
    // Text values as they are, numbers as their description; empty for other kinds.
    std::optional<std::string> stringForKey(std::string_view key) const;
    // Null unless the stored value is of that kind.
    DictRef dictionaryForKey(std::string_view key) const;
    ArrayRef arrayForKey(std::string_view key) const;
    // Everything stored, as an immutable dictionary.
    DictRef dictionaryRepresentation() const;

    // Writes the file when there are unsaved changes; true when the file is current.
    [[nodiscard]] bool synchronize();

private:
    bool writeLocked() REQUIRES(mutex_);

    std::string path_;
    mutable platform::Mutex mutex_;
    DictRef values_ GUARDED_BY(mutex_);  // mutable, private
    bool dirty_ GUARDED_BY(mutex_) = false;
    bool moveAsideFirst_ GUARDED_BY(mutex_) = false;  // the file on disk was malformed
};

}  // namespace platform
