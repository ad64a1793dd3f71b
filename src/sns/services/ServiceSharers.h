#pragma once
// Registers the sharer classes of the outside services (SharerClass::registerClass) in the
// class registry, once at start-up beside the framework's own; the application's registration
// calls both. Each service adds its sharers here.
namespace sns::services {

void registerServiceSharers();

}  // namespace sns::services
