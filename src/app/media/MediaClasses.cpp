/*
 * Makes the comment list screen creatable by its class name through the shared class registry,
 * then registers the nibs of that screen and of its table cell.
 */
#include "src/app/media/MediaClasses.h"

#include "platform/foundation/ClassRegistry.h"
#include "src/app/media/CommentListViewController.h"
#include "src/app/media/CommentTableViewCell.h"

namespace app::media {

void registerMediaClasses() {
    platform::ClassRegistry::shared().registerClass("CommentListViewController",
                                                    [] { return CommentListViewController::create(); });
    CommentListViewController::registerNib();
    CommentTableViewCell::registerNib();
}

}  // namespace app::media
