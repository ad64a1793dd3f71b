#pragma once
// Registers the sharing framework's own sharer classes (SharerClass::registerClass) in the
// class registry, once at start-up; the application's registration calls it. Service sharers
// register beside their services.
namespace sns::sharing {

void registerFrameworkSharers();

}  // namespace sns::sharing
