/*
 * Imitates a check-in service for tests: every route runs through take(), which decodes the query
 * into a Call, records it by path and either returns the answer a test forced for that path or
 * hands the Call to the route's handler. authorize() checks client id, response type and redirect
 * address against the constructor's values and redirects with the current fragment; search() and
 * checkin() both need the token and the fixed version string. One lock guards the fragment, the
 * forced answers and the recorded calls.
 */
#include "tests/support/providers/FoursquareTestProvider.h"

#include <optional>

namespace tvapp::test {

namespace {

constexpr const char* kFoursquarePeerUnauthorized =
    R"({"meta":{"code":401,"errorType":"invalid_auth","errorDetail":"OAuth token invalid or revoked."}})";

// The name is kept apart from the JSON so searches can match it without parsing.
struct FoursquarePeerVenue {
    const char* id;
    const char* json;
    const char* name;
};

// Three places: one with a primary category, one with none primary, one without an address.
constexpr FoursquarePeerVenue kFoursquarePeerVenues[] = {
    {"4b1e8a2ff964a520",
     R"({"id":"4b1e8a2ff964a520","name":"Harbour Bridge","location":{"address":"1 Quay Road",)"
     R"("lat":47.12346,"lng":8.5},"categories":[{"name":"Bridge","icon":)"
     R"("https://foursquare.localhost/img/bridge.png","primary":true}]})",
     "Harbour Bridge"},
    {"4c2f9b3a0a61c928",
     R"({"id":"4c2f9b3a0a61c928","name":"Old Market Hall","location":{"address":)"
     R"("12 Market Street"},"categories":[{"name":"Market","icon":)"
     R"("https://foursquare.localhost/img/market.png","primary":false}]})",
     "Old Market Hall"},
    {"4d3a0c4b1b72d039", R"({"id":"4d3a0c4b1b72d039","name":"City Library","location":{},"categories":[]})",
     "City Library"},
};

// A missing field reads as an empty string.
std::string foursquarePeerField(const FoursquareTestProvider::Fields& fields, const char* name) {
    const auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

}  // namespace

FoursquareTestProvider::FoursquareTestProvider(std::string clientId, std::string callback)
    : clientId_(std::move(clientId)), callback_(std::move(callback)), token_(peer_.canaries().make("token")) {
    fragment_ = "access_token=" + token_;
    peer_.handle("GET", "", "/oauth2/authenticate",
                 [this](const TestRequest& r) { return take(r, &FoursquareTestProvider::authorize); });
    peer_.handle("GET", "", "/v2/venues/search",
                 [this](const TestRequest& r) { return take(r, &FoursquareTestProvider::search); });
    peer_.handle("POST", "", "/v2/checkins/add",
                 [this](const TestRequest& r) { return take(r, &FoursquareTestProvider::checkin); });
}

void FoursquareTestProvider::setAuthorizeFragment(std::string fragment) {
    const platform::MutexLock lock(lock_);
    fragment_ = std::move(fragment);
}

void FoursquareTestProvider::force(const std::string& path, int status, std::string body) {
    const platform::MutexLock lock(lock_);
    // A status of 0 removes the override; any other stores status and body, replacing an earlier
    // one for the same path.
    if (status == 0) forced_.erase(path);
    else forced_[path] = {status, std::move(body)};
}

std::vector<FoursquareTestProvider::Call> FoursquareTestProvider::calls(std::string_view path) const {
    const platform::MutexLock lock(lock_);
    std::vector<Call> out;
    for (const auto& [callPath, call] : calls_)
        if (callPath == path) out.push_back(call);
    return out;
}

std::string FoursquareTestProvider::venuesReply(std::string_view query) {
    std::string venues;
    for (const FoursquarePeerVenue& venue : kFoursquarePeerVenues) {
        // Matching is a case-sensitive substring test on the name: an empty query keeps all three
        // venues, "Market" keeps only Old Market Hall.
        if (!query.empty() && std::string_view(venue.name).find(query) == std::string_view::npos) continue;
        // A comma goes before every venue but the first.
        venues += (venues.empty() ? "" : ",") + std::string(venue.json);
    }
    return R"({"meta":{"code":200},"response":{"venues":[)" + venues + "]}}";
}

TestResponse FoursquareTestProvider::take(const TestRequest& request,
                                          TestResponse (FoursquareTestProvider::*answer)(const Call&) const) {
    // Only the query string is decoded into the Call, so fields sent in a POST body never reach
    // the handlers.
    const Call call{request.method, peerFormFields(request.query()), request.target};
    std::optional<std::pair<int, std::string>> forced;
    {
        const platform::MutexLock lock(lock_);
        // Recording and reading the override share one lock, so a forced answer still leaves a
        // record of the call.
        calls_.emplace_back(request.path(), call);
        if (auto it = forced_.find(request.path()); it != forced_.end()) forced = it->second;
    }
    // A forced answer replaces the handler entirely and skips every token and parameter check.
    if (forced) return TestResponse::text(forced->second, forced->first, "application/json");
    return (this->*answer)(call);
}

TestResponse FoursquareTestProvider::authorize(const Call& call) const {
    if (foursquarePeerField(call.query, "client_id") != clientId_ ||
        foursquarePeerField(call.query, "response_type") != "token" ||
        foursquarePeerField(call.query, "redirect_uri") != callback_)
        return TestResponse::text("<html><body>Bad request</body></html>", 400, "text/html");
    const platform::MutexLock lock(lock_);
    return LoopbackPeer::redirect(callback_ + "#" + fragment_);
}

bool FoursquareTestProvider::signedIn(const Call& call) const {
    // Token and version must both match exactly; a missing one reads as empty and fails.
    return foursquarePeerField(call.query, "oauth_token") == token_ &&
           foursquarePeerField(call.query, "v") == "20110927";
}

TestResponse FoursquareTestProvider::search(const Call& call) const {
    if (!signedIn(call)) return TestResponse::text(kFoursquarePeerUnauthorized, 401, "application/json");
    return TestResponse::text(venuesReply(foursquarePeerField(call.query, "query")), 200, "application/json");
}

TestResponse FoursquareTestProvider::checkin(const Call& call) const {
    if (!signedIn(call)) return TestResponse::text(kFoursquarePeerUnauthorized, 401, "application/json");
    // An id outside the three known venues answers a 400 param_error meta.
    const std::string venue = foursquarePeerField(call.query, "venueId");
    for (const FoursquarePeerVenue& known : kFoursquarePeerVenues)
        if (venue == known.id)
            return TestResponse::text(R"({"meta":{"code":200},"response":{"checkin":{"id":"4e5b1d6c2c83e14a"}}})", 200,
                                      "application/json");
    return TestResponse::text(R"({"meta":{"code":400,"errorType":"param_error","errorDetail":"Invalid venue"}})", 400,
                              "application/json");
}

}  // namespace tvapp::test
