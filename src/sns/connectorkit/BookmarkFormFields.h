#pragma once
// The share form rows of the services that keep links as bookmarks: "Title" and "Tags" from
// the item, then, where the service takes them, "Notes" (key "text", the item's text) and the
// switch "Shared" (off).
#include <vector>

#include "src/sns/sharing/forms/ShareFormFieldSettings.h"
#include "src/sns/sharing/lifecycle/ShareItem.h"

namespace sns::services {

enum class BookmarkRows { TitleAndTags, WithNotesAndShared };

std::vector<sharing::ShareFormFieldSettingsRef> bookmarkFormFields(const sharing::ShareItemRef& item,
                                                                   BookmarkRows rows);

}  // namespace sns::services
