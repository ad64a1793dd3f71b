#pragma once
// The sharing framework's configuration keys with their defaults. Every tunable and every
// service credential is a key; the application installs a subclass (through
// ShareConfiguration) that answers the keys it needs differently.
//
// A key is answered from a table of values; "barTintForView:" alone takes an argument, the
// screen about to be presented, and is answered by barTintForView(). Keys the configurator
// does not know answer absent. Configurators hold no state and may be asked from any thread.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace sns::sharing {

inline constexpr const char* kBarTintForViewKey = "barTintForView:";

class DefaultShareConfigurator : public platform::Object {
public:
    static std::shared_ptr<DefaultShareConfigurator> create();

    // The key's value, absent when the configurator has none. Texts are Value strings, numbers
    // and switches Value numbers, lists Value arrays.
    virtual platform::Value valueForKey(std::string_view key) const;
    // The navigation bar colour for the screen (a UIColor object), absent for the default tint.
    virtual platform::Value barTintForView(const platform::Object& viewController) const;

    std::string className() const override { return "DefaultShareConfigurator"; }

protected:
    DefaultShareConfigurator() = default;

    // Keys with their values, sorted by key.
    using Table = std::vector<std::pair<std::string_view, platform::Value>>;
    static void sortTable(Table& table);
    // The key's value in a sorted table, or null.
    static const platform::Value* findInTable(const Table& table, std::string_view key);

private:
    static const Table& defaultTable();
};

}  // namespace sns::sharing
