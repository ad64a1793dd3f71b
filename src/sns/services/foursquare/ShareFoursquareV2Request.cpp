/*
 * Builds calls to the check-in service's API and decodes their replies. Each static builder
 * assembles a path and query from the token query, the location fields and percent-encoded texts.
 * It hands that to make, which adds the configured base address and stores the method, the weakly
 * held delegate and the finish selector. start opens a ShareRequest whose finish comes back to
 * exchangeFinished, which drops the references taken for the run and tells the delegate. The reply
 * accessors parse lazily and cache in result_ and error_, which only start clears, so reading them
 * before the reply arrives caches an empty result until the next start.
 */
#include "src/sns/services/foursquare/ShareFoursquareV2Request.h"

#include <array>
#include <charconv>

#include "platform/network/Url.h"
#include "src/common/json/StrictJSON.h"
#include "src/sns/services/foursquare/ShareFoursquareV2Error.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/oauth/StringAdditions.h"

namespace sns::services::foursquare {

using platform::Value;
using sharing::oauth::URLEncodedString;

namespace {

// The number with that many decimals, rounded, in the C locale.
std::string foursquareDecimal(double value, int decimals) {
    // Fixed notation of a huge magnitude can need more than 64 characters; to_chars then reports
    // an error and the result falls back to "0".
    std::array<char, 64> buffer{};
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    // to_chars rounds to the requested precision and never uses the locale, so 12.345678 with 5
    // decimals gives "12.34568" and 3.0 with 2 gives "3.00".
    return written.ec == std::errc() ? std::string(buffer.data(), written.ptr) : std::string("0");
}

// "&ll=...&llAcc=...&alt=...&altAcc=..." of the location (zeros without one).
std::string foursquareLocationFields(const platform::ui::CLLocationRef& location) {
    // A null location yields a zero-initialized coordinate, so the query carries
    // "ll=0.00000,0.00000" and 0.00 for the other three fields.
    const auto coordinate = location ? location->coordinate() : platform::ui::CLLocationCoordinate2D{};
    return "&ll=" + foursquareDecimal(coordinate.latitude, 5) + "," + foursquareDecimal(coordinate.longitude, 5) +
           "&llAcc=" + foursquareDecimal(location ? location->horizontalAccuracy() : 0, 2) +
           "&alt=" + foursquareDecimal(location ? location->altitude() : 0, 2) +
           "&altAcc=" + foursquareDecimal(location ? location->verticalAccuracy() : 0, 2);
}

// "?oauth_token=...&v=...".
std::string foursquareAuthQuery(const platform::Secret& accessToken) {
    // The token leaves the Secret only here, percent-encoded; the version constant is appended as
    // it stands.
    return "?oauth_token=" + URLEncodedString(accessToken.reveal()) + "&v=" + kShareFoursquareV2APIVersion;
}

}  // namespace

// pathAndQuery must start with "/" and already hold its query; with autostart false, the caller
// must call start itself.
ShareFoursquareV2RequestRef ShareFoursquareV2Request::make(const std::string& pathAndQuery, const std::string& method,
                                                           const platform::ObjectRef& delegate, FinishSelector finished,
                                                           bool autostart) {
    ShareFoursquareV2RequestRef request(new ShareFoursquareV2Request());
    // The base setting is read on every call, so a request for user 42 becomes
    // "<setting>/v2/users/42?oauth_token=…&v=…".
    const std::string base = sharing::settingText("foursquareV2APIURL") + "/v2";
    request->url_ = platform::net::Url::parse(base + pathAndQuery);
    request->method_ = method;
    request->delegate_ = delegate;
    request->finished_ = std::move(finished);
    if (autostart) request->start();
    return request;
}

ShareFoursquareV2RequestRef ShareFoursquareV2Request::requestVenuesSearch(
    const platform::ui::CLLocationRef& location, const std::optional<std::string>& query,
    const platform::ObjectRef& delegate, FinishSelector finished, const platform::Secret& accessToken, bool autostart) {
    // The token query goes first because it opens with "?"; every later field is joined with "&".
    std::string address = "/venues/search" + foursquareAuthQuery(accessToken) + foursquareLocationFields(location);
    // A present but empty query still adds "&query=" with nothing after it.
    if (query) address += "&query=" + URLEncodedString(*query);
    return make(address, "GET", delegate, std::move(finished), autostart);
}

ShareFoursquareV2RequestRef ShareFoursquareV2Request::requestCheckin(
    const platform::ui::CLLocationRef& location, const ShareFoursquareV2VenueRef& venue,
    const std::optional<std::string>& message, const platform::ObjectRef& delegate, FinishSelector finished,
    const platform::Secret& accessToken, bool autostart) {
    // A null venue, or one without an id, sends an empty venueId.
    std::string address = "/checkins/add" + foursquareAuthQuery(accessToken) +
                          "&venueId=" + URLEncodedString(venue ? venue->venueId().value_or("") : "") +
                          foursquareLocationFields(location);
    if (message && !message->empty()) address += "&shout=" + URLEncodedString(*message);
    return make(address, "POST", delegate, std::move(finished), autostart);
}

ShareFoursquareV2RequestRef ShareFoursquareV2Request::requestProfileForUserId(const std::string& userId,
                                                                              const platform::ObjectRef& delegate,
                                                                              FinishSelector finished,
                                                                              const platform::Secret& accessToken,
                                                                              bool autostart) {
    // The id is encoded on its own before the token query is appended after it.
    return make("/users/" + URLEncodedString(userId) + foursquareAuthQuery(accessToken), "GET", delegate,
                std::move(finished), autostart);
}

void ShareFoursquareV2Request::start() {
    // Clearing both caches makes the accessors decode the new exchange and not the previous reply.
    result_.reset();
    error_.reset();
    // The self-reference keeps the request alive while its exchange runs, even if every caller
    // lets go. Locking the weak delegate here keeps the delegate alive until the finish is
    // delivered.
    running_ = selfAs<ShareFoursquareV2Request>();
    runningDelegate_ = delegate_.lock();
    // A POST goes with an empty body (the method is sent only with one).
    exchange_ = sharing::ShareRequest::create(
        url_, method_ == "POST" ? std::optional<std::string>(std::string()) : std::nullopt, running_,
        sharing::ShareRequest::FinishSelector::of(&ShareFoursquareV2Request::exchangeFinished), method_, true);
}

void ShareFoursquareV2Request::exchangeFinished(sharing::ShareRequest&) {
    // Moving both references into locals clears the members, which ends the self-ownership. keep
    // holds the request until the callback returns. A delegate that has gone away, or that doesn't
    // answer the selector, is never told.
    const ShareFoursquareV2RequestRef keep = std::move(running_);
    const platform::ObjectRef delegate = std::move(runningDelegate_);
    if (delegate && finished_.isAnsweredBy(*delegate)) finished_.perform(*delegate, *this);
}

// result_ being an optional separates "not parsed yet" from "parsed, but not a dictionary", so a
// failed parse is not retried.
const platform::DictRef& ShareFoursquareV2Request::foursquareResult() {
    if (!result_) {
        common::json::StrictJSON parser;
        const Value parsed =
            exchange_ && exchange_->getResult() ? parser.objectWithString(*exchange_->getResult()) : Value();
        // A missing exchange, an absent reply or any JSON that is not an object all cache a null
        // dictionary.
        result_ = parsed.isDictionary() ? parsed.dict() : nullptr;
    }
    return *result_;
}

platform::DictRef ShareFoursquareV2Request::foursquareMeta() {
    const platform::DictRef& result = foursquareResult();
    const Value meta = result ? result->get("meta") : Value();
    return meta.isDictionary() ? meta.dict() : nullptr;
}

Value ShareFoursquareV2Request::foursquareResponse() {
    const platform::DictRef& result = foursquareResult();
    return result ? result->get("response") : Value();
}

const platform::ErrorRef& ShareFoursquareV2Request::foursquareError() {
    // A failed reply whose text isn't JSON gives errorWithFoursquareMeta a null meta. The error it
    // returns is cached until the next start.
    if (!error_) error_ = success() ? nullptr : errorWithFoursquareMeta(foursquareMeta());
    return *error_;
}

// This builds and caches the error first if it has not been read yet, and it sees a null error on
// success.
bool ShareFoursquareV2Request::foursquareRelogin() { return foursquareErrorAsksRelogin(foursquareError()); }

}  // namespace sns::services::foursquare
