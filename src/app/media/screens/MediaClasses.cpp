/*
 * Registers CommentListViewController under its class name with a factory that calls create, then
 * registers the comment list and comment cell layouts directly.
 */
#include "src/app/media/screens/MediaClasses.h"

#include "platform/foundation/ClassRegistry.h"
#include "src/app/media/screens/CommentListViewController.h"
#include "src/app/media/views/CommentTableViewCell.h"

namespace app::media {

void registerMediaClasses() {
    platform::ClassRegistry::shared().registerClass("CommentListViewController",
                                                    [] { return CommentListViewController::create(); });
    CommentListViewController::registerNib();
    CommentTableViewCell::registerNib();
}

}  // namespace app::media
