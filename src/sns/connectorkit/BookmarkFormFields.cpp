/*
 * Builds the share form rows for services that keep links as bookmarks. It always makes two text
 * rows, "Title" and "Tags". With WithNotesAndShared it also adds a "Notes" row, which is keyed
 * "text", and a switch "Shared" that starts at "0".
 */
#include "src/sns/connectorkit/BookmarkFormFields.h"

#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services {

using sharing::ShareFormFieldSettings;
using sharing::ShareLocalizedFormat;

std::vector<sharing::ShareFormFieldSettingsRef> bookmarkFormFields(const sharing::ShareItemRef& item,
                                                                   BookmarkRows rows) {
    // With a null item, each text row starts without a value. The rows come back in the order they
    // are built here.
    std::vector<sharing::ShareFormFieldSettingsRef> fields = {
        ShareFormFieldSettings::create(ShareLocalizedFormat("Title"), "title", sharing::ShareFormFieldTypeText,
                                       item ? item->title() : std::nullopt),
        ShareFormFieldSettings::create(ShareLocalizedFormat("Tags"), "tags", sharing::ShareFormFieldTypeText,
                                       item ? item->tags() : std::nullopt)};
    if (rows == BookmarkRows::TitleAndTags) return fields;
    fields.push_back(ShareFormFieldSettings::create(
        ShareLocalizedFormat("Notes"), "text", sharing::ShareFormFieldTypeText, item ? item->text() : std::nullopt));
    fields.push_back(ShareFormFieldSettings::create(ShareLocalizedFormat("Shared"), "shared",
                                                    sharing::ShareFormFieldTypeSwitch, "0"));
    return fields;
}

}  // namespace sns::services
