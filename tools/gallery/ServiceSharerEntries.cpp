// Gallery pictures of the service sharers' own screens: the note service's login form and the
// photo service's group picker with three groups, answered through the sharer as the service's
// group list would be.
#include <memory>
#include <string>

#include "platform/foundation/Secret.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/NSIndexPath.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UITextField.h"
#include "src/sns/clients/flickr/FlickrXMLMapper.h"
#include "src/sns/services/ServiceSharers.h"
#include "src/sns/services/flickr/ShareFlickr.h"
#include "src/sns/sharing/builtin/FrameworkSharers.h"
#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/forms/ShareFormController.h"
#include "src/sns/sharing/forms/ShareFormFieldCell.h"
#include "src/sns/sharing/forms/ShareFormOptionController.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/Sharer.h"
#include "tools/fixture-backend/FixtureBackend.h"
#include "tools/gallery/GalleryEntry.h"

namespace tools::gallery {

namespace {

using sns::sharing::Sharer;

// A reply with exactly three groups; the picker check expects three rows, so adding or removing a
// group element changes what counts as ready.
constexpr const char* kServiceGalleryGroups =
    "<rsp stat=\"ok\"><groups>"
    "<group nsid=\"34427469792@N01\" name=\"城市风光\" />"
    "<group nsid=\"52242317293@N01\" name=\"世界名桥\" />"
    "<group nsid=\"97533105@N00\" name=\"夜景摄影\" />"
    "</groups></rsp>";

template <class Screen>
std::shared_ptr<Screen> serviceGalleryShownOnSharer() {
    // The shared helper's current view is used only if it is a Sharer; its top screen must be of
    // type Screen, loaded, and inside a window, otherwise the result is null.
    auto sharer = std::dynamic_pointer_cast<Sharer>(sns::sharing::ShareCenter::currentHelper()->currentView());
    auto screen = sharer ? std::dynamic_pointer_cast<Screen>(sharer->topViewController()) : nullptr;
    return screen && screen->isViewLoaded() && screen->view()->window() ? screen : nullptr;
}

platform::ui::UIImageRef serviceGalleryPhoto() {
    // A plain blue 320 by 240 picture to share.
    platform::ui::UIGraphicsBeginImageContext({320, 240});
    auto* ctx = platform::ui::UIGraphicsGetCurrentContext();
    ctx->setRGBFillColor(0.15, 0.35, 0.6, 1);
    ctx->fillRect({{0, 0}, {320, 240}});
    auto image = platform::ui::UIGraphicsGetImageFromCurrentImageContext();
    platform::ui::UIGraphicsEndImageContext();
    return image;
}

void serviceGalleryHideSharer() {
    // The current sharer is hidden and the activity indicator removed, so each entry starts with
    // no sharer on screen.
    sns::sharing::ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(false);
    sns::sharing::ShareActivityIndicator::currentIndicator()->hide();
}

// The share form of the photo sharer with its group picker pushed, its list answered as the
// service's reply maps.
void serviceGalleryShowGroupPicker() {
    auto form = serviceGalleryShownOnSharer<sns::sharing::ShareFormController>();
    auto sharer = std::dynamic_pointer_cast<sns::services::flickr::ShareFlickr>(
        sns::sharing::ShareCenter::currentHelper()->currentView());
    // Nothing happens unless the share form is shown and the current sharer is the photo sharer.
    if (!form || !sharer) return;
    // The option field is taken as the last field of the image form.
    auto row = sharer->shareFormFieldsForType(sns::sharing::ShareTypeImage).back();
    auto picker = sns::sharing::ShareFormOptionController::create(row, form);
    // The picker is registered as the sharer's current option controller before the reply arrives,
    // so the group list goes to this picker.
    sharer->setCurOptionController(picker);
    // The request's session info names the groups step, so the completion below is handled as a
    // group list.
    sharer->flickrRequest()->setSessionInfo(platform::Value("kGetGroupsStep"));
    const auto mapped = sns::clients::flickr::FlickrXMLMapper::dictionaryMappedFromXMLData(kServiceGalleryGroups);
    // The XML is mapped to a dictionary and its "rsp" entry is passed in, as if the service had
    // answered the request.
    sharer->flickrAPIRequestDidComplete(*sharer->flickrRequest(), platform::Value(mapped)["rsp"].dict());
    // The picker is pushed without animation after it has its rows.
    sharer->pushViewController(picker, false);
}

}  // namespace

EntryList serviceSharerEntries(tools::fixture::FixtureBackend&) {
    EntryList entries;
    entries.push_back(
        {"evernote-login-form",
         [] {
             serviceGalleryHideSharer();
             sns::sharing::registerFrameworkSharers();
             sns::services::registerServiceSharers();
             // Logging out makes the note sharer show its login form instead of sharing right
             // away.
             sns::sharing::SharerClass::named("ShareEvernote")->logout();
             (void)Sharer::shareItem("ShareEvernote",
                                     sns::sharing::ShareItem::text(std::string("市区新增三条公交线路")));
             if (auto form = serviceGalleryShownOnSharer<sns::sharing::ShareFormController>()) {
                 auto user = std::dynamic_pointer_cast<sns::sharing::ShareFormFieldCell>(
                     form->tableView()->cellForRowAtIndexPath(platform::ui::NSIndexPath::indexPathForRow(0, 0)));
                 // The first field of the first section is typed into, so the form shows a filled
                 // user name.
                 if (user) (void)platform::ui::Automation::typeText(user->textField(), "viewer");
             }
         },
         [] { return serviceGalleryShownOnSharer<sns::sharing::ShareFormController>() != nullptr; }});
    entries.push_back(
        {"flickr-group-picker",
         [] {
             serviceGalleryHideSharer();
             (void)sns::sharing::ShareCenter::setAuthValue(platform::Secret("gallery-token"),
                                                           sns::services::flickr::kShareFlickrAuthToken, "ShareFlickr");
             (void)Sharer::shareItem(
                 "ShareFlickr", sns::sharing::ShareItem::image(serviceGalleryPhoto(), std::string("Bridge at dusk")));
             serviceGalleryShowGroupPicker();
         },
         [] {
             auto picker = serviceGalleryShownOnSharer<sns::sharing::ShareFormOptionController>();
             // Ready once the picker has loaded and its first section shows the three groups from
             // the reply.
             return picker && picker->didLoad() && picker->tableView()->numberOfRowsInSection(0) == 3;
         }});
    return entries;
}

}  // namespace tools::gallery
