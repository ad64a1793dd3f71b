// The check-in sharer against its loopback service: the authorise page's redirect stores the
// token and resumes the share (a refusal stores nothing); the venues form searches near the
// first fix with the numbers in the C locale (also under a comma locale built for the test),
// lists the three venues, ignores a blank search and searches a query; the check-in carries the
// venue and the shout (none for an empty message); the replies' metas come to their outcomes,
// a 401 asking for a new login. No log shows the token.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CLLocationManager.h"
#include "platform/ui/ScriptedLocationSource.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITableViewCell.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIWebView.h"
#include "src/sns/services/foursquare/ShareFoursquareV2.h"
#include "src/sns/services/foursquare/ShareFoursquareV2CheckInForm.h"
#include "src/sns/services/foursquare/ShareFoursquareV2Error.h"
#include "src/sns/services/foursquare/ShareFoursquareV2OAuthView.h"
#include "src/sns/services/foursquare/ShareFoursquareV2VenuesForm.h"
#include "tests/src/sns/services/ServiceSharerFixture.h"
#include "tests/src/sns/sharing/SharerOutcomes.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/SecretCanaries.h"
#include "tests/support/providers/FoursquareTestProvider.h"

namespace sns::services::foursquare {
namespace {

using platform::ui::CLLocation;
using platform::ui::ScriptedLocationSource;
using sharing::ShareCenter;
using sharing::ShareItem;
using sharing::test::SharerOutcomes;

// The same id is given to the loopback service and to the sharer's ClientId key, so both sides
// agree on it.
constexpr const char* kClientId = "QTR2HWKZ8MX1PVD5LCYN3BFJ7GS0KXE4WAN9TQL6RZMD2HUV";
// The sharer's redirect URI; the authorise request must carry it, as checked in the first test.
constexpr const char* kCallback = "tvapp-share://foursquare-auth";

// LC_NUMERIC of a locale writing decimal commas while it lives: an installed one, else one
// built for the test with localedef into the test's temporary folder.
class CommaNumbers {
public:
    // Tries the installed de_DE locale first; otherwise builds one with localedef into
    // TMPDIR/locales (or /tmp/locales), points LOCPATH there and tries again. active_ stays false
    // if either step fails.
    CommaNumbers() {
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            const std::string folder = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/locales";
            const std::string command =
                "mkdir -p '" + folder + "' && localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
            if (std::system(command.c_str()) == 0) {
                setenv("LOCPATH", folder.c_str(), 1);
                active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
            }
        } else {
            active_ = true;
        }
    }
    // Always puts LC_NUMERIC back to "C" and unsets LOCPATH, so later tests format numbers with
    // points.
    ~CommaNumbers() {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
    }
    bool active() const { return active_; }

private:
    bool active_ = false;
};

class ShareFoursquareV2Test : public test::ServiceSharerFixture {
protected:
    // Pages load over HTTP and the scripted location source is reset, so no fix or status from
    // another test carries over.
    void SetUp() override {
        ServiceSharerFixture::SetUp();
        trustTestCa();
        loadPagesOverHttp();
        ScriptedLocationSource::shared().reset();
        setKeys("foursquareV2", {{"APIURL", platform::Value(service.baseUrl())},
                                 {"WebURL", platform::Value(service.baseUrl())},
                                 {"ClientId", platform::Value(kClientId)},
                                 {"RedirectURI", platform::Value(kCallback)}});
        canaries = &service.canaries();
    }
    void TearDown() override {
        ServiceSharerFixture::TearDown();
        ScriptedLocationSource::shared().reset();
    }

    void storeToken() { storeAuthValues("ShareFoursquareV2", {{"accessToken", service.token()}}); }
    // A text shared with the token stored, up to the venues form listing the first fix's search.
    std::shared_ptr<ShareFoursquareV2VenuesForm> venuesNear(const platform::ui::CLLocationRef& fix) {
        storeToken();
        sharer = std::dynamic_pointer_cast<ShareFoursquareV2>(
            sharing::Sharer::shareItem("ShareFoursquareV2", ShareItem::text("Crossing the bridge")));
        EXPECT_TRUE(pumpMovingClock([&] { return shownOnTop<ShareFoursquareV2VenuesForm>() != nullptr; }));
        auto form = shownOnTop<ShareFoursquareV2VenuesForm>();
        if (!form) return nullptr;
        ScriptedLocationSource::shared().feedLocation(fix);
        EXPECT_TRUE(pumpMovingClock([&] { return form->venues().has_value(); }));
        return form;
    }
    static platform::ui::CLLocationRef fixAt(double latitude) {
        // The values are chosen so rounding shows: latitude 47.123456 gives "47.12346", 412.346
        // gives alt "412.35", 65.4321 gives llAcc "65.43" and 10.005 is expected as altAcc
        // "10.01".
        return CLLocation::create({latitude, 8.5}, 412.346, 65.4321, 10.005, 1700000000);
    }

    // Built with the same client id and callback the keys give the sharer.
    tvapp::test::FoursquareTestProvider service{kClientId, kCallback};
    // Kept so a test can read the chosen venue after tapping a row.
    std::shared_ptr<ShareFoursquareV2> sharer;
};

TEST_F(ShareFoursquareV2Test, TheAuthorisePagesRedirectStoresTheTokenAndResumesTheShare) {
    const struct {
        const char* name;
        std::string fragment;
        const char* auth;
        bool venuesShown;
        std::vector<std::string> alerts;
    } cases[] = {
        {"granted", "access_token=" + service.token(), "auth YES", true, {}},
        {"refused", "error=access_denied", "auth NO", false, {}},
        {"no fragment value", "access_token=", "auth NO", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Logging out each case makes sure the authorise page shows, rather than a token left by
        // the previous case.
        sharing::SharerClass::named("ShareFoursquareV2")->logout();
        service.setAuthorizeFragment(c.fragment);
        SharerOutcomes outcomes;
        auto shared = sharing::Sharer::shareItem("ShareFoursquareV2", ShareItem::text("Crossing the bridge"));
        // The authorise page is on top as soon as shareItem returns, before any pumping.
        ASSERT_TRUE(shownOnTop<ShareFoursquareV2OAuthView>()) << "the authorise page";
        ASSERT_TRUE(pumpMovingClock([&] { return !outcomes.all.empty(); }));
        EXPECT_EQ(outcomes.all, std::vector<std::string>{c.auth});
        EXPECT_EQ(alerts(), c.alerts);
        const auto stored = ShareCenter::getAuthValueForKey("accessToken", "ShareFoursquareV2");
        // A missing token compares as "", so refused cases expect nothing stored.
        EXPECT_EQ(stored ? stored->reveal() : "", c.venuesShown ? service.token() : "");
        if (c.venuesShown)
            EXPECT_TRUE(pumpMovingClock([&] { return shownOnTop<ShareFoursquareV2VenuesForm>() != nullptr; }))
                << "the pending share resumes";
        const auto asked = service.calls("/oauth2/authenticate");
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().query.at("redirect_uri"), kCallback);
        // Clears the screens so the next case starts from nothing.
        settleScreens();
    }
}

TEST_F(ShareFoursquareV2Test, TheVenuesSearchNearTheFirstFixWritesNumbersInTheCLocale) {
    auto form = venuesNear(fixAt(47.123456));
    ASSERT_TRUE(form);
    ASSERT_EQ(form->venues()->size(), 3u);
    const auto search = service.calls("/v2/venues/search").back().query;
    // ll carries five decimals, while the accuracies and altitude carry two.
    EXPECT_EQ(search.at("ll"), "47.12346,8.50000");
    EXPECT_EQ(search.at("llAcc"), "65.43");
    EXPECT_EQ(search.at("alt"), "412.35");
    EXPECT_EQ(search.at("altAcc"), "10.01");
    // The first search near the fix carries no query.
    EXPECT_EQ(search.count("query"), 0u);

    const auto& venues = *form->venues();
    EXPECT_EQ(venues[0]->icon().value_or(""), "https://foursquare.localhost/img/bridge.png");
    // Venue 1 has no primary category and so no icon; venue 2 has no address.
    EXPECT_FALSE(venues[1]->icon()) << "no primary category, no icon";
    EXPECT_FALSE(venues[2]->address());
    // Row 1 shows the venue's name with its address as detail.
    auto cell = form->tableView()->cellForRowAtIndexPath(platform::ui::NSIndexPath::indexPathForRow(1, 0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLabel()->text(), "Old Market Hall");
    EXPECT_EQ(cell->detailTextLabel()->text(), "12 Market Street");

    // Switches LC_NUMERIC to decimal commas; the repeat search must still write "47.12346,8.50000"
    // with points.
    CommaNumbers comma;
    ASSERT_TRUE(comma.active()) << "no locale with decimal commas could be made";
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    const size_t before = service.calls("/v2/venues/search").size();
    form->startloadingVenues();
    ASSERT_TRUE(
        pumpMovingClock([&] { return service.calls("/v2/venues/search").size() > before && !form->request(); }));
    EXPECT_EQ(service.calls("/v2/venues/search").back().query.at("ll"), "47.12346,8.50000");
}

TEST_F(ShareFoursquareV2Test, TheSearchButtonSearchesATrimmedQueryAndIgnoresBlanks) {
    auto form = venuesNear(fixAt(47.5));
    ASSERT_TRUE(form);
    const auto bar = std::dynamic_pointer_cast<platform::ui::UISearchBar>(form->tableView()->tableHeaderView());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->placeholder(), "Search places");
    const size_t before = service.calls("/v2/venues/search").size();
    // Three spaces then return must send nothing and leave the query unset.
    ASSERT_TRUE(platform::ui::Automation::typeText(bar->searchField(), "   "));
    ASSERT_TRUE(platform::ui::Automation::pressReturn(bar->searchField()));
    tvapp::test::pumpPending();
    EXPECT_EQ(service.calls("/v2/venues/search").size(), before) << "blanks search nothing";
    EXPECT_FALSE(form->query());

    // Clears the bar so the next text does not follow the blanks.
    bar->setText("");
    ASSERT_TRUE(platform::ui::Automation::typeText(bar->searchField(), " Market Hall "));
    EXPECT_EQ(service.calls("/v2/venues/search").size(), before) << "typing alone searches nothing";
    ASSERT_TRUE(platform::ui::Automation::pressReturn(bar->searchField()));
    ASSERT_TRUE(pumpMovingClock([&] { return form->filteredVenues().has_value(); }));
    // The query is sent trimmed: " Market Hall " becomes "Market Hall".
    EXPECT_EQ(service.calls("/v2/venues/search").back().query.at("query"), "Market Hall");
    ASSERT_EQ(form->filteredVenues()->size(), 1u);
    // The one match is shown in the search display's own results table.
    EXPECT_EQ(form->searchDisplay()->searchResultsTableView()->numberOfRowsInSection(0), 1);
}

TEST_F(ShareFoursquareV2Test, ARowOpensTheCheckInFormWhoseButtonChecksIn) {
    auto form = venuesNear(fixAt(47.123456));
    ASSERT_TRUE(form);
    SharerOutcomes outcomes;
    // Row 0 is the first venue; its name and id are checked below.
    ASSERT_TRUE(platform::ui::Automation::tapRow(form->tableView(), 0));
    ASSERT_TRUE(pumpMovingClock([&] { return shownOnTop<ShareFoursquareV2CheckInForm>() != nullptr; }));
    auto checkIn = shownOnTop<ShareFoursquareV2CheckInForm>();
    EXPECT_EQ(sharer->venue()->name().value_or(""), "Harbour Bridge");
    EXPECT_EQ(checkIn->textView()->text(), "Crossing the bridge");
    auto button = checkIn->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->style(), platform::ui::UIBarButtonItemStyleDone);
    EXPECT_EQ(checkIn->maxTextLength(), 140u);
    // The button is found by its title, so its text must read "Check In".
    ASSERT_TRUE(platform::ui::Automation::tapText("Check In")) << "the button shows its action";
    ASSERT_TRUE(pumpMovingClock([&] { return outcomes.all.size() >= 2; }));
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "finished"}));
    const auto sent = service.calls("/v2/checkins/add").back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.query.at("venueId"), "4b1e8a2ff964a520");
    EXPECT_EQ(sent.query.at("shout"), "Crossing the bridge");
    // The check-in carries the same fix as the search, rounded the same way.
    EXPECT_EQ(sent.query.at("ll"), "47.12346,8.50000");
}

TEST_F(ShareFoursquareV2Test, CheckInRepliesComeToTheirOutcomes) {
    const struct {
        const char* name;
        std::string message;
        // A forced status with its body; 0 leaves the service's normal reply.
        int forced;
        const char* body;
        const char* outcome;
        long code;
        const char* errorType;  // "" for no user information
        bool shout;
    } cases[] = {
        {"checked in", "On my way & more", 0, "", "finished", 0, "", true},
        {"empty message", "", 0, "", "finished", 0, "", false},
        {"login refused", "hi", 401, R"({"meta":{"code":401,"errorType":"invalid_auth"}})", "failed", 401,
         "invalid_auth", true},
        {"service error", "hi", 500, R"({"meta":{"code":500,"errorType":"server_error"}})", "failed", 500,
         "server_error", true},
        {"not a dictionary", "hi", 502, "[1,2]", "failed", 0, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.force("/v2/checkins/add", c.forced, c.body);
        storeToken();
        SharerOutcomes outcomes;
        auto checkIn = std::dynamic_pointer_cast<ShareFoursquareV2>(sharing::Sharer::create("ShareFoursquareV2"));
        auto item = ShareItem::text(c.message);
        checkIn->setItem(item);
        ASSERT_TRUE(checkIn->isAuthorized());
        // The venue is set directly, skipping the venues form; no fix is fed, so ll goes as zeros.
        checkIn->setVenue(
            ShareFoursquareV2Venue::create("4b1e8a2ff964a520", "Harbour Bridge", std::nullopt, std::nullopt));
        checkIn->startCheckInRequest();
        ASSERT_TRUE(pumpMovingClock([&] { return outcomes.all.size() >= 2; }));
        // outcomes[0] is "started"; the second outcome decides the case.
        EXPECT_EQ(outcomes.all[1], c.outcome);
        const auto sent = service.calls("/v2/checkins/add").back().query;
        EXPECT_EQ(sent.count("shout"), c.shout ? 1u : 0u);
        if (c.shout) EXPECT_EQ(sent.at("shout"), c.message);
        EXPECT_EQ(sent.at("ll"), "0.00000,0.00000") << "no location: zeros";
        if (std::string(c.outcome) == "failed") {
            ASSERT_TRUE(outcomes.lastError);
            EXPECT_EQ(outcomes.lastError->domain(), kShareFoursquareV2ErrorDomain);
            EXPECT_EQ(outcomes.lastError->code(), c.code);
            const auto& userInfo = outcomes.lastError->userInfo();
            EXPECT_EQ(userInfo ? userInfo->count() : 0u, *c.errorType ? 3u : 0u) << "type, meta, description";
            if (*c.errorType) {
                EXPECT_EQ(userInfo->get(kShareFoursquareV2ErrorTypeKey).str(), c.errorType);
                EXPECT_EQ(
                    outcomes.lastError->localizedDescription(),
                    c.code == 401 ? "Could not authenticate you. Please relogin." : "There was an error while sharing");
            }
            tvapp::test::pumpPending();
            // After pending work runs, only a 401 brings up the authorise page again.
            EXPECT_EQ(shownOnTop<ShareFoursquareV2OAuthView>() != nullptr, c.code == 401) << "a 401 logs in again";
        }
        settleScreens();
    }
}

TEST_F(ShareFoursquareV2Test, OfferedOnlyWhileTheLocationMayBeUsed) {
    using platform::ui::CLAuthorizationStatus;
    const struct {
        bool services;
        CLAuthorizationStatus status;
        bool offered;
    } cases[] = {
        {true, platform::ui::kCLAuthorizationStatusAuthorized, true},
        {true, platform::ui::kCLAuthorizationStatusNotDetermined, true},
        {true, platform::ui::kCLAuthorizationStatusDenied, false},
        {true, platform::ui::kCLAuthorizationStatusRestricted, false},
        {false, platform::ui::kCLAuthorizationStatusAuthorized, false},
    };
    for (const auto& c : cases) {
        // The trace names the services flag and the status as numbers.
        SCOPED_TRACE(std::to_string(c.services) + " " + std::to_string(c.status));
        ScriptedLocationSource::shared().setServicesEnabled(c.services);
        ScriptedLocationSource::shared().setAuthorizationStatus(c.status);
        // Offered only with location services on and a status of authorised or not yet determined;
        // denied, restricted or services off hide it.
        EXPECT_EQ(sharing::SharerClass::named("ShareFoursquareV2")->canShare(), c.offered);
    }
}

}  // namespace
}  // namespace sns::services::foursquare
