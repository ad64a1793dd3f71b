// The sharers' one link-shortening step against a loopback shortener: offline or without a
// shortener set up it is skipped (nothing sent, no box); otherwise one GET for the item's link
// becomes the sharer's request, the box says so while it runs (not for a quiet sharer), and
// the sharer hears the short link the reply names, none for a reply naming none or no reply.
#include "src/sns/services/microblog/LinkShortening.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UILabel.h"
#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/lifecycle/ShareItem.h"
#include "src/sns/sharing/oauth/StringAdditions.h"
#include "src/sns/sharing/plumbing/ShareRequest.h"
#include "tests/src/sns/sharing/SharingFixture.h"
#include "tests/src/sns/sharing/TestSharer.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"

namespace {

using sns::services::LinkShortening;
using sns::services::MicroblogShortener;
using sns::services::startLinkShortening;
using sns::sharing::ShareActivityIndicator;
using tvapp::test::HttpTestServer;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

// Asks "<base>/shorten?long=<link>"; a reply that is a link names it.
class LoopbackShortener final : public MicroblogShortener {
public:
    std::optional<platform::net::Url> requestURL(const std::optional<platform::net::Url>& link) const override {
        if (base.empty() || !link) return std::nullopt;
        return platform::net::Url::parse(
            base + "/shorten?long=" + sns::sharing::oauth::URLEncodedString(link->absoluteString()));
    }
    std::optional<std::string> shortLink(const std::optional<std::string>& reply) const override {
        // Only a reply that begins with "http" counts as a short link. The route's "nope", or no
        // reply at all, yields nullopt, and that is what the sharer hears in the last two cases.
        if (!reply || reply->rfind("http", 0) != 0) return std::nullopt;
        return reply;
    }
    std::string base;  // empty: not set up
};

class LinkShorteningTest : public sns::sharing::test::SharingFixture {};

TEST_F(LinkShorteningTest, SkippedOfflineOrUnsetElseOneRequestWhoseShortLinkTheSharerHears) {
    HttpTestServer server;
    server.route("/shorten", [](const TestRequest& r) {
        return TestResponse::text(r.query() == "long=http%3A%2F%2F127.0.0.1%2Fnews%2F1" ? "http://s.test/1" : "nope");
    });
    // A base on the test server's closedPort. The GET is still built and started, but the "no
    // reply" case expects the sharer to hear nullopt.
    const std::string closed = "http://127.0.0.1:" + std::to_string(HttpTestServer::closedPort());
    const struct {
        const char* name;
        bool online;
        std::string base;
        const char* link;
        bool quiet;
        LinkShortening outcome;
        std::optional<std::string> heard;  // with Started: what the sharer hears
    } cases[] = {
        {"offline", false, server.baseUrl(), "http://127.0.0.1/news/1", false, LinkShortening::Skipped, {}},
        {"no shortener set up", true, "", "http://127.0.0.1/news/1", false, LinkShortening::Skipped, {}},
        {"a short link", true, server.baseUrl(), "http://127.0.0.1/news/1", false, LinkShortening::Started,
         "http://s.test/1"},
        {"quiet, a short link", true, server.baseUrl(), "http://127.0.0.1/news/1", true, LinkShortening::Started,
         "http://s.test/1"},
        {"a reply naming none", true, server.baseUrl(), "http://127.0.0.1/other", false, LinkShortening::Started,
         std::nullopt},
        {"no reply", true, closed, "http://127.0.0.1/news/1", false, LinkShortening::Started, std::nullopt},
    };
    // Registers the sharer class under this name so Sharer::create below finds it; it stays
    // registered for the whole loop.
    sns::sharing::test::ScopedTestSharerClass sharerClass("LinkShorteningSharer");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Flags of 0 count as offline, and startLinkShortening then skips before any request
        // exists.
        network->setDefaultFlags(c.online ? platform::reachability::kFlagReachable : 0);
        // The server log and the shared indicator are reset each case, so the request count and
        // the box's text belong to this case alone.
        server.clearLog();
        auto indicator = ShareActivityIndicator::currentIndicator();
        indicator->resetForTesting();
        // A fresh shortener per case; its base stays empty for "no shortener set up".
        LoopbackShortener shortener;
        shortener.base = c.base;
        auto sharer = sns::sharing::Sharer::create("LinkShorteningSharer");
        sharer->setItem(sns::sharing::ShareItem::URL(platform::net::Url::parse(c.link)));
        sharer->setQuiet(c.quiet);
        // Every callback is collected, so the final check can tell exactly one delivery from none
        // or several.
        std::vector<std::optional<std::string>> heard;
        // The outcome comes back at once, while the short link arrives later through the run loop,
        // which is why the checks pump before looking at heard.
        const LinkShortening outcome = startLinkShortening(
            *sharer, shortener, [&](platform::Object& target, const std::optional<std::string>& shortLink) {
                EXPECT_EQ(&target, sharer.get());
                heard.push_back(shortLink);
            });
        EXPECT_EQ(outcome, c.outcome);
        // A missing sub-message label counts as no box; otherwise the label must read exactly this
        // text.
        const bool boxShown =
            indicator->subMessageLabel() && indicator->subMessageLabel()->text() == "Shortening URL...";
        EXPECT_EQ(boxShown, outcome == LinkShortening::Started && !c.quiet);
        // A skipped shortening leaves no request on the sharer. Even after pending work runs,
        // nothing is heard and the server logs zero requests.
        if (outcome == LinkShortening::Skipped) {
            EXPECT_FALSE(sharer->request());
            tvapp::test::pumpPending();
            EXPECT_TRUE(heard.empty());
            EXPECT_EQ(server.requestCount(), 0u);
            continue;
        }
        ASSERT_TRUE(sharer->request()) << "the shortening is the sharer's request";
        EXPECT_EQ(sharer->request()->method(), "GET");
        // Advances the fixture's clock until the callback fires. Asserting it keeps the final
        // check from comparing against an empty vector.
        ASSERT_TRUE(pumpMovingClock([&] { return !heard.empty(); }));
        // Runs anything still queued so that a second delivery would show up in heard before the
        // once-only check.
        tvapp::test::pumpPending();
        EXPECT_EQ(heard, std::vector<std::optional<std::string>>{c.heard}) << "heard once";
    }
}

}  // namespace
