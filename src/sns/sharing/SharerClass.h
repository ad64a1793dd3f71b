#pragma once
// The class-level operations of a sharer, kept as the metaobject of its class in
// platform::ClassRegistry (registered under the sharer id, its class name). So far the one the
// sharing services class sends by name: logout.
#include <string>

#include "platform/foundation/Object.h"

namespace sns::sharing {

class SharerClass : public platform::Object {
public:
    // Removes the service's stored credentials. Nothing by default.
    virtual void logout() {}

    std::string className() const override { return "SharerClass"; }
};

}  // namespace sns::sharing
