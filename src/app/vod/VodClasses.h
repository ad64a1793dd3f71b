#pragma once
// Registers the vod module's screens and layouts in the process's class registry. The home
// grid opens the module as "VodViewController" (also "VodRootViewController"); the tab screens
// are found by the class names "vod_channel.plist" gives.
namespace app::vod {

void registerVodClasses();

}  // namespace app::vod
