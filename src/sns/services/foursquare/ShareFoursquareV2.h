#pragma once
// ShareFoursquareV2 ("Foursquare"): turns a text into a check-in at a nearby place. The person
// authorises the application in the service's page (the token comes back in the callback's
// fragment and is kept as the credential "accessToken"), picks a place from the venues form
// (built from the device's location, with an optional search) and edits the message in the
// check-in form.
//
//   share -> not authorised: the authorise page (ShareFoursquareV2OAuthView) -> token stored,
//            the pending share resumed
//         -> show: the venues form -> a row -> the check-in form -> "Check In"
//         -> POST checkins/add -> finished, or failed (a 401 meta asks for a new login)
//
// Offered only while location services are on and the application is allowed to use them (or
// has not been asked yet). Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/network/Url.h"
#include "platform/ui/CLLocation.h"
#include "src/sns/services/foursquare/ShareFoursquareV2Request.h"
#include "src/sns/services/foursquare/ShareFoursquareV2Venue.h"
#include "src/sns/sharing/lifecycle/Sharer.h"
#include "src/sns/sharing/lifecycle/SharerClass.h"

namespace sns::services::foursquare {

class ShareFoursquareV2OAuthView;

inline constexpr const char* kShareFoursquareV2AccessTokenKey = "accessToken";

class ShareFoursquareV2 : public sharing::Sharer {
public:
    static std::shared_ptr<sharing::SharerClass> makeClass();

    // Reads the client id and the callback address.
    void setUp() override;
    bool shouldAutoShare() const override { return false; }

    // ---- authorisation ----
    bool isAuthorized() override { return restoreAccessToken(); }
    // The authorise page: "<web>/oauth2/authenticate?client_id&response_type=token&redirect_uri".
    void promptAuthorization() override;
    std::string authorizeAddress() const;
    void tokenAuthorizeViewDidFinish(ShareFoursquareV2OAuthView& view, bool success,
                                     const platform::Secret& accessToken, const platform::ErrorRef& error);
    void tokenAuthorizeCancelledView(ShareFoursquareV2OAuthView& view);
    bool restoreAccessToken();
    bool storeAccessToken();

    // ---- the check-in ----
    // Text items open the venues form; other items nothing.
    void show() override;
    void showFoursquareV2VenuesForm();
    void showFoursquareV2CheckInForm();
    // The check-in form's "Check In": its text becomes the item's, then the check-in starts.
    void sendForm(sharing::ShareFormControllerLargeTextField& form) override;
    void startCheckInRequest();
    void finishCheckInRequest(ShareFoursquareV2Request& request);

    // ---- fields ----
    const std::string& clientId() const noexcept { return clientId_; }
    const std::optional<platform::net::Url>& authorizeCallbackURL() const noexcept { return authorizeCallbackURL_; }
    const std::optional<platform::Secret>& accessToken() const noexcept { return accessToken_; }
    const platform::ui::CLLocationRef& location() const noexcept { return location_; }
    void setLocation(platform::ui::CLLocationRef location) { location_ = std::move(location); }
    const ShareFoursquareV2VenueRef& venue() const noexcept { return venue_; }
    void setVenue(ShareFoursquareV2VenueRef venue) { venue_ = std::move(venue); }
    const ShareFoursquareV2RequestRef& checkInRequest() const noexcept { return checkInRequest_; }

private:
    std::string clientId_;
    std::optional<platform::net::Url> authorizeCallbackURL_;
    std::optional<platform::Secret> accessToken_;
    platform::ui::CLLocationRef location_;
    ShareFoursquareV2VenueRef venue_;
    ShareFoursquareV2RequestRef checkInRequest_;
};

}  // namespace sns::services::foursquare
