// A link-saving service told as data, its login's first row "username" or "email": the login
// typed into the form is the one the save sends, whichever key the login keeps it under.
#include "src/sns/services/credential/CredentialLinkSharer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/foundation/Format.h"
#include "platform/ui/Automation.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "src/sns/sharing/forms/ShareFormController.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/oauth/ParameterAdditions.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"
#include "tests/src/sns/services/ServiceSharerFixture.h"
#include "tests/src/sns/sharing/SharerOutcomes.h"
#include "tools/httpserver/HttpTestServer.h"

namespace sns::services {
namespace {

using platform::Value;
using sharing::SharePercentEscapeString;

// SetUp stores the peer's base address under this configuration key. saverCall reads it again on
// every call, so both saver classes reach the same test server.
constexpr const char* kAddressKey = "linkSaverForTestingURL";

CredentialWebSharer::Call saverCall(const char* path, const std::string& user, const platform::Secret& password,
                                    const std::string& more = {}) {
    return {.address = sharing::settingText(kAddressKey) + path,
            .body = platform::format("user=%@&password=%@%@",
                                     {Value(SharePercentEscapeString(user)),
                                      Value(SharePercentEscapeString(password.reveal())), Value(more)})};
}

// A link saver whose login's first row is "email" or "username", as EmailLogin says.
template <bool EmailLogin>
class LinkSaverForTesting final : public CredentialLinkSharer {
public:
    // Each template argument gets its own name, so the two instantiations register as two separate
    // sharer classes.
    static constexpr const char* kName = EmailLogin ? "EmailLinkSaverForTesting" : "UserLinkSaverForTesting";

    LinkSaverForTesting() : CredentialLinkSharer(service()) {}

    static const CredentialLinkService& service() {
        // The function-local static is built once per instantiation and lives for the whole
        // program, so the returned reference stays valid. The lambdas capture nothing and reach
        // the peer only through saverCall.
        static const CredentialLinkService described{
            .traits = {.name = kName, .title = "Saver", .url = true, .emailLogin = EmailLogin},
            .loginCall = [](const std::string& user,
                            const platform::Secret& password) { return saverCall("/login", user, password); },
            .saveCall =
                [](const sharing::ShareItem& item, const std::string& user, const platform::Secret& password) {
                    // The save adds the item's link as the url field, escaped as a URL and placed
                    // after the user and password.
                    return saverCall("/save", user, password, "&url=" + sharing::SharePercentEscapeURL(item.url()));
                },
            .sendReplies = {.otherMessage = "There was a problem saving."}};
        return described;
    }
};

class CredentialLinkSharerTest : public test::ServiceSharerFixture {
protected:
    void SetUp() override {
        ServiceSharerFixture::SetUp();
        // Both classes are registered before any case shares an item, because Sharer::shareItem
        // finds them by name.
        sharing::SharerClass::registerClass(
            CredentialLinkSharer::describedClass<LinkSaverForTesting<true>>(LinkSaverForTesting<true>::service()));
        sharing::SharerClass::registerClass(
            CredentialLinkSharer::describedClass<LinkSaverForTesting<false>>(LinkSaverForTesting<false>::service()));
        configurator->values[kAddressKey] = Value(peer.baseUrl());
        peer.route("/login", tvapp::test::TestResponse::text("ok"));
        // The save answers with 201, not 200. The test still expects "finished", so any such
        // status counts as a successful save.
        peer.route("/save", tvapp::test::TestResponse::text("saved", 201));
    }

    // The form fields of the peer's last request to the path.
    std::map<std::string, std::string> lastFields(const std::string& path) const {
        // Each matching request clears the map before it is decoded, so the last request to the
        // path wins. If no request matched, the map is empty.
        std::map<std::string, std::string> fields;
        for (const tvapp::test::TestRequest& request : peer.requests())
            if (request.path() == path) {
                fields.clear();
                for (const auto& p : sharing::oauth::decodedFormParameters(request.body)) fields[p.name()] = p.value();
            }
        return fields;
    }

    tvapp::test::HttpTestServer peer;
};

TEST_F(CredentialLinkSharerTest, TheSaveCarriesTheUserTheLoginKept) {
    const struct {
        const char* className;
        const char* loginKey;
    } cases[] = {
        {LinkSaverForTesting<true>::kName, "email"},
        {LinkSaverForTesting<false>::kName, "username"},
    };
    const std::string user = "reader+1@example.org";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        // Each case starts by closing whatever screens the previous case left open.
        settleScreens();
        sharing::test::SharerOutcomes outcomes;
        auto item = sharing::ShareItem::URL(platform::net::Url::parse("http://127.0.0.1/news/1"), "News");
        auto sharer = sharing::Sharer::shareItem(c.className, item);
        auto login = shownOnSharer<sharing::ShareFormController>();
        ASSERT_TRUE(login) << "the login form";
        // Row 0 takes the login name whether the service calls it "email" or "username". Row 1
        // takes the password.
        ASSERT_TRUE(platform::ui::Automation::typeText(cell(*login, 0)->textField(), user));
        ASSERT_TRUE(platform::ui::Automation::typeText(cell(*login, 1)->textField(), "pw-1"));
        // Pressing the form's right button saves it and starts the login call.
        ASSERT_TRUE(login->navigationItem()->rightBarButtonItem()->sendAction());
        // The clock moves while pumping, so timed steps of the sharer run. The wait ends at
        // whichever of the two final reports comes first.
        ASSERT_TRUE(pumpMovingClock([&] { return outcomes.has("finished") || outcomes.has("failed"); }));

        EXPECT_TRUE(outcomes.has("auth YES"));
        EXPECT_EQ(outcomes.all.back(), "finished");
        EXPECT_EQ(
            sharing::ShareCenter::getAuthValueForKey(c.loginKey, c.className).value_or(platform::Secret()).reveal(),
            user);
        const auto saved = lastFields("/save");
        // "(none)" stands in for a missing field, so at() never throws and the failure message
        // still shows what was absent.
        EXPECT_EQ(saved.count("user") ? saved.at("user") : "(none)", user);
        EXPECT_EQ(saved.count("password") ? saved.at("password") : "(none)", "pw-1");
        EXPECT_EQ(saved.count("url") ? saved.at("url") : "(none)", "http://127.0.0.1/news/1");
    }
}

}  // namespace
}  // namespace sns::services
