#pragma once
// Registers the media module's screens and layouts in the process's class registry.
namespace app::media {

void registerMediaClasses();

}  // namespace app::media
