#pragma once
// Registers the vod module's screens and layouts in the process's class registry.
namespace app::vod {

void registerVodClasses();

}  // namespace app::vod
