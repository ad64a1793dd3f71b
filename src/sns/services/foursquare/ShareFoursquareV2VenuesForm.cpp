/*
 * Drives the nearby-places screen, from the device's location to the chosen venue. Appearing
 * starts a location manager, and disappearing or destruction stops it and forgets the fix. The
 * first fix after each start fires a venues search through ShareFoursquareV2Request, and the
 * search bar's button fires one with a trimmed query. finishLoadingVenues files the parsed venues
 * in the main list, or in the search display's list while that display is active. The one form
 * serves as data source and delegate for both tables, and listOf picks the list by table identity.
 * A chosen row hands the venue and the current location to the sharer and opens the check-in form.
 */
#include "src/sns/services/foursquare/ShareFoursquareV2VenuesForm.h"

#include "platform/ui/NSIndexPath.h"
#include "platform/ui/TargetAction.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITableViewCell.h"
#include "src/sns/services/foursquare/ShareFoursquareV2.h"
#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::foursquare {

using namespace platform::ui;
using sharing::ShareActivityIndicator;
using sharing::ShareLocalizedFormat;

namespace {

// The text without white space at either end; absent when nothing is left.
std::optional<std::string> foursquareVenuesQuery(const std::string& text) {
    constexpr const char* blanks = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::nullopt;
    // find_last_not_of cannot be npos here because a non-blank character was found, so "  cafe \n"
    // gives "cafe", while "   " returned absent above.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::shared_ptr<ShareFoursquareV2VenuesForm> ShareFoursquareV2VenuesForm::create(
    const std::shared_ptr<ShareFoursquareV2>& delegate) {
    // The Cancel button targets this form; the sharer is held weakly, so the form does not keep it
    // alive.
    auto form = UIViewController::make<ShareFoursquareV2VenuesForm>();
    form->delegate_ = delegate;
    form->setTitle(ShareLocalizedFormat("Nearby Places"));
    form->navigationItem()->setLeftBarButtonItem(UIBarButtonItem::createWithSystemItem(
        UIBarButtonSystemItemCancel, TargetAction(form, &ShareFoursquareV2VenuesForm::cancel)));
    return form;
}

// Stopping here detaches the location manager's delegate, so no update reaches a form being
// destroyed.
ShareFoursquareV2VenuesForm::~ShareFoursquareV2VenuesForm() { stopMonitoringLocation(); }

void ShareFoursquareV2VenuesForm::loadView() {
    const auto self = selfAs<ShareFoursquareV2VenuesForm>();
    tableView_ = UITableView::create(CGRectMake(0, 0, 320, 416), UITableViewStylePlain);
    // The same object serves the main table and, through the search display, the results table;
    // listOf separates them.
    tableView_->setDataSource(self);
    tableView_->setDelegate(self);
    setView(tableView_);
    auto bar = UISearchBar::create();
    bar->setPlaceholder(ShareLocalizedFormat("Search places"));
    bar->setDelegate(self);
    tableView_->setTableHeaderView(bar);
    searchDisplay_ = UISearchDisplayController::create(bar, self);
    searchDisplay_->setDelegate(self);
    searchDisplay_->setSearchResultsDataSource(self);
    searchDisplay_->setSearchResultsDelegate(self);
}

void ShareFoursquareV2VenuesForm::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    startMonitoringLocation();
}

void ShareFoursquareV2VenuesForm::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    stopMonitoringLocation();
}

void ShareFoursquareV2VenuesForm::cancel() {
    // The local reference keeps the form alive through the hide, even if hiding releases its last
    // other owner.
    const auto keep = selfAs<ShareFoursquareV2VenuesForm>();
    sharing::ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(true);
    if (auto sharer = delegate_.lock()) sharer->sendDidCancel();
}

// ---- the location ----

void ShareFoursquareV2VenuesForm::startMonitoringLocation() {
    // This runs on every appearance, and an existing manager makes later calls do nothing.
    if (locationManager_) return;
    locationManager_ = CLLocationManager::create();
    locationManager_->setDesiredAccuracy(kCLLocationAccuracyBest);
    locationManager_->setDelegate(selfAs<ShareFoursquareV2VenuesForm>());
    // The mode chosen here is remembered so that stop ends the same kind of monitoring it started.
    significantChanges_ = CLLocationManager::significantLocationChangeMonitoringAvailable();
    if (significantChanges_) locationManager_->startMonitoringSignificantLocationChanges();
    else locationManager_->startUpdatingLocation();
    // The indicator shows only while no fix is known. Stopping clears the fix, so each new
    // appearance shows it again until a fix arrives.
    if (!location_)
        ShareActivityIndicator::currentIndicator()->displayActivity(ShareLocalizedFormat("Determine your location..."));
}

void ShareFoursquareV2VenuesForm::stopMonitoringLocation() {
    if (!locationManager_) return;
    if (significantChanges_) locationManager_->stopMonitoringSignificantLocationChanges();
    else locationManager_->stopUpdatingLocation();
    locationManager_->setDelegate(nullptr);
    locationManager_.reset();
    // Forgetting the fix makes the next appearance treat its first update as first and search
    // again.
    location_.reset();
}

void ShareFoursquareV2VenuesForm::locationManagerDidUpdateToLocation(CLLocationManager&, const CLLocationRef& fix,
                                                                     const CLLocationRef&) {
    // Only the first fix searches. Later fixes just replace location_, which the next search and a
    // chosen row use.
    const bool first = !location_;
    location_ = fix;
    if (first) startloadingVenues();
}

void ShareFoursquareV2VenuesForm::searchBarSearchButtonClicked(UISearchBar& bar) {
    // A blank text clears query_ without searching, so a later search by location goes without a
    // query.
    query_ = foursquareVenuesQuery(bar.text());
    if (query_) startloadingVenues();
}

// ---- the venues ----

void ShareFoursquareV2VenuesForm::startloadingVenues() {
    // With the sharer gone, nothing is searched and no indicator is shown.
    auto sharer = delegate_.lock();
    if (!sharer) return;
    ShareActivityIndicator::currentIndicator()->displayActivity(ShareLocalizedFormat("Searching places..."));
    // A sharer without a stored token sends an empty Secret. The form is passed as the request's
    // weakly held delegate.
    request_ = ShareFoursquareV2Request::requestVenuesSearch(
        location_, query_, shared_from_this(),
        ShareFoursquareV2Request::FinishSelector::of(&ShareFoursquareV2VenuesForm::finishLoadingVenues),
        sharer->accessToken().value_or(platform::Secret()), true);
}

void ShareFoursquareV2VenuesForm::finishLoadingVenues(ShareFoursquareV2Request& request) {
    ShareActivityIndicator::currentIndicator()->hide();
    // The main list is reset even when the results go to the search display's list.
    venues_.reset();
    if (request.success()) {
        std::vector<ShareFoursquareV2VenueRef> found;
        const platform::Value response = request.foursquareResponse();
        // A successful reply without a "venues" array leaves found empty, so the table shows one
        // section with no rows.
        const platform::Value list = response.isDictionary() ? response.dict()->get("venues") : platform::Value();
        if (list.isArray())
            for (const platform::Value& element : *list.array())
                if (auto venue = ShareFoursquareV2Venue::venueFromDictionary(element.dict())) found.push_back(venue);
        // The target list is chosen by whether the search display is active when the reply
        // arrives, not when the search began.
        if (searchDisplay_ && searchDisplay_->isActive()) {
            filteredVenues_ = std::move(found);
            searchDisplay_->searchResultsTableView()->reloadData();
        } else {
            venues_ = std::move(found);
            tableView_->reloadData();
        }
    } else if (auto sharer = delegate_.lock()) {
        // A failure reaches the sharer with the request's error and whether that error asks for a
        // new login; the lists stay as reset above.
        sharer->sendDidFailWithError(request.foursquareError(), request.foursquareRelogin());
    }
    request_.reset();
}

// ---- the table ----

const ShareFoursquareV2VenuesForm::Venues& ShareFoursquareV2VenuesForm::listOf(const UITableView& table) const {
    // Tables are matched by address; any table other than the search results' table gets the main
    // list.
    const bool results = searchDisplay_ && searchDisplay_->searchResultsTableView().get() == &table;
    return results ? filteredVenues_ : venues_;
}

// An absent list gives no section, while a loaded but empty list gives one section with zero rows.
int ShareFoursquareV2VenuesForm::numberOfSectionsInTableView(UITableView& table) { return listOf(table) ? 1 : 0; }

int ShareFoursquareV2VenuesForm::numberOfRowsInSection(UITableView& table, int) {
    const Venues& list = listOf(table);
    return list ? static_cast<int>(list->size()) : 0;
}

std::shared_ptr<UITableViewCell> ShareFoursquareV2VenuesForm::cellForRowAtIndexPath(UITableView& table,
                                                                                    const NSIndexPathRef& indexPath) {
    auto cell = table.dequeueReusableCellWithIdentifier(kShareFoursquareV2VenueCell);
    if (!cell) cell = UITableViewCell::create(UITableViewCellStyleSubtitle, kShareFoursquareV2VenueCell);
    const Venues& list = listOf(table);
    const auto row = static_cast<size_t>(indexPath->row());
    // A row outside the list gives a blank cell, not an out-of-range read.
    const ShareFoursquareV2VenueRef venue = list && row < list->size() ? (*list)[row] : nullptr;
    cell->textLabel()->setText(venue ? venue->name().value_or("") : "");
    cell->detailTextLabel()->setText(venue ? venue->address().value_or("") : "");
    cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    return cell;
}

void ShareFoursquareV2VenuesForm::didSelectRowAtIndexPath(UITableView& table, const NSIndexPathRef& indexPath) {
    const Venues& list = listOf(table);
    const auto row = static_cast<size_t>(indexPath->row());
    auto sharer = delegate_.lock();
    // A row past the end of the list, or a missing sharer, ignores the tap.
    if (!sharer || !list || row >= list->size()) return;
    sharer->setVenue((*list)[row]);
    // The fix current at the moment of selection is what the check-in will send.
    sharer->setLocation(location_);
    sharer->showFoursquareV2CheckInForm();
}

}  // namespace sns::services::foursquare
