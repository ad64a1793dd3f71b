#pragma once
// The video module's layouts, registered as nib factories: "VodTableViewCell" (its picture
// button sends the owner's `play` when the owner is a video list), "VodHistoryTableCell" and
// "VodDetailViewController" (the owner's view and outlets, its buttons wired to the favourite,
// share and comment actions, its scroll view's delegate the owner). Registering again replaces
// them.
#include <memory>

#include "platform/foundation/Object.h"

namespace app::vod {

class VodHistoryTableCell;
class VodTableViewCell;

void registerVodNibs();

// A cell of the layout, registering the layouts first when needed; never null.
std::shared_ptr<VodTableViewCell> loadVodTableViewCell(const platform::ObjectRef& owner);
std::shared_ptr<VodHistoryTableCell> loadVodHistoryTableCell(const platform::ObjectRef& owner);

}  // namespace app::vod
