// The check-in sharer: the venues form listing the three places the fixture backend plans for
// the search near a fix in the city, then the check-in form opened from its first row.
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CLLocation.h"
#include "platform/ui/ScriptedLocationSource.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UITextView.h"
#include "src/app/core/AppShareConfigurator.h"
#include "src/sns/services/ServiceSharers.h"
#include "src/sns/services/foursquare/ShareFoursquareV2.h"
#include "src/sns/services/foursquare/ShareFoursquareV2CheckInForm.h"
#include "src/sns/services/foursquare/ShareFoursquareV2VenuesForm.h"
#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareItem.h"
#include "tools/fixture-backend/FixtureBackend.h"
#include "tools/gallery/GalleryEntry.h"

namespace tools::gallery {

namespace {

using sns::services::foursquare::ShareFoursquareV2CheckInForm;
using sns::services::foursquare::ShareFoursquareV2VenuesForm;

// The API root set in the environment is the backend's origin plus this path, and the search
// plan's path is built under the same prefix, so the sharer's venue search reaches that plan.
constexpr const char* kFoursquareGalleryPath = "/foursquare";

// Three places near the West Lake, the first with a primary category.
constexpr const char* kFoursquareGalleryVenues =
    R"({"meta":{"code":200},"response":{"venues":[)"
    R"({"id":"4b1e8a2ff964a520","name":"西湖文化广场","location":{"address":"中山北路 482 号"},)"
    R"("categories":[{"name":"广场","icon":"/img/plaza.png","primary":true}]},)"
    R"({"id":"4c2f9b3a0a61c928","name":"浙江图书馆","location":{"address":"曙光路 73 号"},"categories":[]},)"
    R"({"id":"4d3a0c4b1b72d039","name":"断桥残雪","location":{"address":"北山街"},"categories":[]}]}})";

// Polled from the ready checks. It yields the share helper's top screen only when that screen is a
// Screen whose view is loaded and placed in a window; otherwise it yields null, so a check keeps
// failing until the screen is really shown.
template <class Screen>
std::shared_ptr<Screen> foursquareShown() {
    // The cast gives null when the helper's current view is not a navigation controller, for
    // example while nothing is being shared.
    auto nav = std::dynamic_pointer_cast<platform::ui::UINavigationController>(
        sns::sharing::ShareCenter::currentHelper()->currentView());
    auto screen = nav ? std::dynamic_pointer_cast<Screen>(nav->topViewController()) : nullptr;
    // A screen that is pushed but whose view is not yet in a window still counts as not shown.
    return screen && screen->isViewLoaded() && screen->view()->window() ? screen : nullptr;
}

// The order matters. The earlier dialogs and alerts are cleared and the helper's view is hidden
// before the share opens. The API address, the search plan, the token and the location fix are all
// in place before shareItem, because the venues form searches as soon as it opens.
void foursquareGalleryStart(tools::fixture::FixtureBackend& backend) {
    // The Renren pictures end with their dialog up: it is cancelled and leaves the window
    // before this sharer's screens open there.
    closeRenrenGalleryDialog();
    // Each visible alert is dismissed through its own cancel button, without animation.
    for (const auto& alert : platform::ui::UIAlertView::visibleAlertViews())
        alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    sns::sharing::ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(false);
    sns::services::registerServiceSharers();
    const std::string api = "http://127.0.0.1:" + std::to_string(backend.port()) + kFoursquareGalleryPath;
    // The last argument 1 overwrites any earlier value, so a repeated start points at the current
    // backend.
    setenv(app::core::AppShareConfigurator::environmentNameForKey("foursquareV2APIURL").c_str(), api.c_str(), 1);
    // The plan tells the backend to answer /foursquare/v2/venues/search with the three-venue body.
    platform::DictRef plan = platform::Dictionary::make();
    plan->set("path", platform::Value(std::string(kFoursquareGalleryPath) + "/v2/venues/search"));
    plan->set("body", platform::Value(kFoursquareGalleryVenues));
    (void)backend.plans().control("", plan);
    (void)sns::sharing::ShareCenter::setAuthValue(platform::Secret("gallery-token"), "accessToken",
                                                  "ShareFoursquareV2");
    // The fix is fed before the share, so the form's search has a location to search near.
    platform::ui::ScriptedLocationSource::shared().feedLocation(
        platform::ui::CLLocation::create({30.2741, 120.1551}, 12, 65, 10, 1700000000));
    (void)sns::sharing::Sharer::shareItem("ShareFoursquareV2",
                                          sns::sharing::ShareItem::text(std::string("傍晚的西湖, 人不多。")));
}

}  // namespace

// The two entries depend on each other in order: the check-in picture taps the first row of the
// venues form that the first picture leaves on screen.
EntryList foursquareEntries(tools::fixture::FixtureBackend& backend) {
    EntryList entries;
    entries.push_back({"foursquare-venues", [&backend] { foursquareGalleryStart(backend); },
                       [] {
                           // The venues picture is ready only when all of these hold: the list is
                           // loaded, no request is left open, the activity box has faded out, and
                           // the earlier dialog has left its window.
                           auto form = foursquareShown<ShareFoursquareV2VenuesForm>();
                           auto box = sns::sharing::ShareActivityIndicator::currentIndicator();
                           // The count of 3 matches the three venues in the planned response body.
                           return form && form->venues() && form->venues()->size() == 3 && !form->request() &&
                                  box->alpha() == 0 && renrenGalleryDialogGone();
                       }});
    entries.push_back({"foursquare-checkin-form",
                       [] {
                           // If the venues form is not shown, nothing is tapped and the ready
                           // check below keeps failing.
                           if (auto form = foursquareShown<ShareFoursquareV2VenuesForm>())
                               (void)platform::ui::Automation::tapRow(form->tableView(), 0);
                       },
                       [] {
                           auto form = foursquareShown<ShareFoursquareV2CheckInForm>();
                           // The check-in form counts as ready once its text view has taken focus.
                           return form && form->textView()->isFirstResponder();
                       }});
    return entries;
}

}  // namespace tools::gallery
