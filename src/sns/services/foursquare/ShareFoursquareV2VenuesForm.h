#pragma once
// ShareFoursquareV2VenuesForm: the places near the device, to check in at. It follows the
// location while it is on screen (significant changes where the device offers them, else
// standard updates) and searches once the first fix arrives; the search bar's button searches
// again with its text trimmed (blanks search nothing), while typing alone reloads nothing. A
// row picks the place and opens the check-in form. Cancel hides the sharer and reports the
// cancel.
//
//   first fix -> "Searching places..." -> venues search -> the list (the search results' table
//   while the search display is active) | the sharer fails with the request's error
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/CLLocationManager.h"
#include "platform/ui/UISearchBar.h"
#include "platform/ui/UISearchDisplayController.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UIViewController.h"
#include "src/sns/services/foursquare/ShareFoursquareV2Request.h"
#include "src/sns/services/foursquare/ShareFoursquareV2Venue.h"

namespace sns::services::foursquare {

class ShareFoursquareV2;

inline constexpr const char* kShareFoursquareV2VenueCell = "ShareFoureSquareV2VenueCell";

class ShareFoursquareV2VenuesForm : public platform::ui::UIViewController,
                                    public platform::ui::UITableViewDataSource,
                                    public platform::ui::UITableViewDelegate,
                                    public platform::ui::CLLocationManagerDelegate,
                                    public platform::ui::UISearchBarDelegate,
                                    public platform::ui::UISearchDisplayDelegate {
public:
    using Venues = std::optional<std::vector<ShareFoursquareV2VenueRef>>;

    // initWithDelegate: "Nearby Places", Cancel on the left.
    static std::shared_ptr<ShareFoursquareV2VenuesForm> create(const std::shared_ptr<ShareFoursquareV2>& delegate);
    ~ShareFoursquareV2VenuesForm() override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::UIInterfaceOrientation) const override { return true; }
    void cancel();

    void startMonitoringLocation();
    void stopMonitoringLocation();
    void startloadingVenues();
    void finishLoadingVenues(ShareFoursquareV2Request& request);

    // ---- roles ----
    void locationManagerDidUpdateToLocation(platform::ui::CLLocationManager&, const platform::ui::CLLocationRef& fix,
                                            const platform::ui::CLLocationRef& previous) override;
    void searchBarSearchButtonClicked(platform::ui::UISearchBar& bar) override;
    bool searchDisplayControllerShouldReloadTableForSearchString(platform::ui::UISearchDisplayController&,
                                                                 const std::string&) override {
        return false;
    }
    int numberOfSectionsInTableView(platform::ui::UITableView& table) override;
    int numberOfRowsInSection(platform::ui::UITableView& table, int section) override;
    std::shared_ptr<platform::ui::UITableViewCell> cellForRowAtIndexPath(
        platform::ui::UITableView& table, const platform::ui::NSIndexPathRef& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::UITableView& table,
                                 const platform::ui::NSIndexPathRef& indexPath) override;

    // ---- fields ----
    const std::shared_ptr<platform::ui::UITableView>& tableView() const noexcept { return tableView_; }
    const std::shared_ptr<platform::ui::UISearchDisplayController>& searchDisplay() const noexcept {
        return searchDisplay_;
    }
    const ShareFoursquareV2RequestRef& request() const noexcept { return request_; }
    const std::shared_ptr<platform::ui::CLLocationManager>& locationManager() const noexcept {
        return locationManager_;
    }
    const platform::ui::CLLocationRef& location() const noexcept { return location_; }
    const std::optional<std::string>& query() const noexcept { return query_; }
    const Venues& venues() const noexcept { return venues_; }
    const Venues& filteredVenues() const noexcept { return filteredVenues_; }

    std::string className() const override { return "ShareFoursquareV2VenuesForm"; }

private:
    // The list the table shows: the search results' or the main one.
    const Venues& listOf(const platform::ui::UITableView& table) const;

    std::weak_ptr<ShareFoursquareV2> delegate_;
    std::shared_ptr<platform::ui::UITableView> tableView_;
    std::shared_ptr<platform::ui::UISearchDisplayController> searchDisplay_;
    ShareFoursquareV2RequestRef request_;
    std::shared_ptr<platform::ui::CLLocationManager> locationManager_;
    bool significantChanges_ = false;
    platform::ui::CLLocationRef location_;
    std::optional<std::string> query_;
    Venues venues_;
    Venues filteredVenues_;
};

}  // namespace sns::services::foursquare
