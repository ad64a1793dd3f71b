#pragma once
// ShareFoursquareV2Request: one call of the check-in service's API ("<foursquareV2APIURL>/v2",
// the access token and the API version "20110927" in every address), over a ShareRequest, and
// its reply decoded: the JSON text's dictionary, its "meta" and "response", and the error the
// meta makes of a reply that is not a success. Numbers go in the C locale whatever the
// process's: latitude and longitude with five decimals, accuracies and altitude with two; a
// missing location sends zeros. Texts and ids are percent-encoded (URLEncodedString). The
// token travels in the query, as the service asks, and is never logged (ShareRequest logs
// scheme, host and path).
//
// A started request keeps itself and its delegate until it has finished (the delegate is held
// weakly before); the finish selector is told once per start. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/network/Url.h"
#include "platform/ui/CLLocation.h"
#include "src/common/http/HttpSelector.h"
#include "src/sns/services/foursquare/ShareFoursquareV2Venue.h"
#include "src/sns/sharing/plumbing/ShareRequest.h"

namespace sns::services::foursquare {

inline constexpr const char* kShareFoursquareV2APIVersion = "20110927";

class ShareFoursquareV2Request;
using ShareFoursquareV2RequestRef = std::shared_ptr<ShareFoursquareV2Request>;

class ShareFoursquareV2Request : public platform::Object {
public:
    using FinishSelector = common::http::HttpSelector<ShareFoursquareV2Request&>;

    // GET "/venues/search" near the location, with "query" when one is given.
    static ShareFoursquareV2RequestRef requestVenuesSearch(const platform::ui::CLLocationRef& location,
                                                           const std::optional<std::string>& query,
                                                           const platform::ObjectRef& delegate, FinishSelector finished,
                                                           const platform::Secret& accessToken, bool autostart);
    // POST "/checkins/add" (empty body) at the venue, with "shout" for a message that is not empty.
    static ShareFoursquareV2RequestRef requestCheckin(const platform::ui::CLLocationRef& location,
                                                      const ShareFoursquareV2VenueRef& venue,
                                                      const std::optional<std::string>& message,
                                                      const platform::ObjectRef& delegate, FinishSelector finished,
                                                      const platform::Secret& accessToken, bool autostart);
    // GET "/users/<id>".
    static ShareFoursquareV2RequestRef requestProfileForUserId(const std::string& userId,
                                                               const platform::ObjectRef& delegate,
                                                               FinishSelector finished,
                                                               const platform::Secret& accessToken, bool autostart);

    // Forgets the decoded reply and starts a new exchange.
    void start();

    // The reply's JSON dictionary, parsed once (null when the reply is not a dictionary).
    const platform::DictRef& foursquareResult();
    // Its "meta" (null when not a dictionary) and "response".
    platform::DictRef foursquareMeta();
    platform::Value foursquareResponse();
    // Null for a success (200 or 201); else, made once, the meta's error.
    const platform::ErrorRef& foursquareError();
    // Whether the error asks for a new login (a 401 meta).
    bool foursquareRelogin();

    bool success() const { return exchange_ && exchange_->success(); }
    // The exchange under way, or the last one (null before the first start).
    const sharing::ShareRequestRef& exchange() const noexcept { return exchange_; }
    const std::optional<platform::net::Url>& url() const noexcept { return url_; }

    std::string className() const override { return "ShareFoursquareV2Request"; }

private:
    ShareFoursquareV2Request() = default;
    static ShareFoursquareV2RequestRef make(const std::string& pathAndQuery, const std::string& method,
                                            const platform::ObjectRef& delegate, FinishSelector finished,
                                            bool autostart);
    void exchangeFinished(sharing::ShareRequest& request);

    std::optional<platform::net::Url> url_;
    std::string method_;
    sharing::ShareRequestRef exchange_;
    std::weak_ptr<platform::Object> delegate_;
    FinishSelector finished_;
    std::optional<platform::DictRef> result_;
    std::optional<platform::ErrorRef> error_;
    // This request and its delegate, while its exchange runs.
    ShareFoursquareV2RequestRef running_;
    platform::ObjectRef runningDelegate_;
};

}  // namespace sns::services::foursquare
