// Proxy auto-configuration scripts named by the system settings: read from a file or fetched
// over HTTP, run in the evaluator process, choosing PROXY, SOCKS or DIRECT; every failure (a
// missing script, a refusal, a file that never ends, a script that never returns or throws)
// leaves the request direct, and the shared queue's width comes back to 4.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/network/ProxyScript.h"
#include "platform/network/SystemProxySettings.h"
#include "src/common/http/HttpRequest.h"
#include "tests/src/common/http/HttpRequestTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnvironment.h"

namespace {

using common::http::HttpRequest;
using platform::net::ProxyScriptEvaluator;
using platform::net::SystemProxySettings;
using tvapp::test::HttpTestServer;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

void useScriptAt(const std::string& scriptUrl) {
    SystemProxySettings::Source source;
    source.lookup = [scriptUrl](const std::string& name) -> std::optional<std::string> {
        if (name == "TVAPP_PROXY_SCRIPT_URL") return scriptUrl;
        return std::nullopt;
    };
    SystemProxySettings::setSourceForTesting(source);
}

enum class Via { Direct, HttpProxy, Socks };
enum class From { File, Http, Http404, Refused, EndlessFile, MissingFile };

struct ScriptCase {
    const char* name;
    From from;
    // FindProxyForURL's body; "{http}" and "{socks}" become the proxies' host:port.
    std::string body;
    Via via;
};
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class ProxyScriptTest : public ::testing::TestWithParam<ScriptCase> {
protected:
    // The cases that stall (a file that never ends, a script that never returns) wait out
    // short limits; every other case gets limits no busy machine reaches, so a slow evaluator
    // start never turns its answer into the direct fallback.
    static bool stalls(const ScriptCase& c) {
        return c.from == From::EndlessFile || c.body.find("while (true)") != std::string::npos;
    }
    int limitSeconds() const { return stalls(GetParam()) ? 1 : 60; }
    void SetUp() override { ProxyScriptEvaluator::shared().setDeadlineSeconds(limitSeconds()); }
    void TearDown() override {
        SystemProxySettings::setSourceForTesting({});
        ProxyScriptEvaluator::shared().setDeadlineSeconds(2);
    }
};

TEST_P(ProxyScriptTest, RequestGoesWhereTheScriptSaysOrDirect) {
    const ScriptCase& c = GetParam();
    tvapp::test::ProxyServers servers;
    HttpTestServer& origin = servers.origin;
    HttpTestServer& httpProxy = servers.httpProxy;
    HttpTestServer& socks = servers.socks;
    HttpTestServer scripts;

    std::string body = c.body;
    auto fill = [&body](const std::string& key, int port) {
        for (size_t at; (at = body.find(key)) != std::string::npos;)
            body.replace(at, key.size(), "127.0.0.1:" + std::to_string(port));
    };
    fill("{http}", httpProxy.port());
    fill("{socks}", socks.port());
    const std::string script = "function FindProxyForURL(url, host) {" + body + "}";

    const std::string dir = tvapp::test::makeTempDir("pac");
    const std::string path = dir + "/proxy.pac";
    platform::UniqueFd endlessWriter;
    switch (c.from) {
        case From::File:
            ASSERT_TRUE(platform::FileUtil::writeFileAtomically(path, script));
            useScriptAt("file://" + path);
            break;
        case From::MissingFile: useScriptAt("file://" + dir + "/missing.pac"); break;
        case From::EndlessFile:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            // Opened for writing too, so the reader never sees an end.
            endlessWriter = platform::UniqueFd(::open(path.c_str(), O_RDWR | O_NONBLOCK));
            ASSERT_TRUE(endlessWriter.valid());
            ASSERT_GT(::write(endlessWriter.get(), script.data(), script.size()), 0);
            useScriptAt("file://" + path);
            break;
        case From::Http:
            scripts.route("/proxy.pac", TestResponse::text(script, 200, "application/x-ns-proxy-autoconfig"));
            useScriptAt(scripts.url("/proxy.pac"));
            break;
        case From::Http404: useScriptAt(scripts.url("/none.pac")); break;
        case From::Refused:
            useScriptAt("http://127.0.0.1:" + std::to_string(HttpTestServer::closedPort()) + "/p.pac");
            break;
    }

    auto r = HttpRequest::requestWithURL(tvapp::test::url(origin.url("/x")));
    r->setTimeOutSeconds(limitSeconds() + 1);  // also how long the endless file is read
    ASSERT_TRUE(tvapp::test::run(r)) << (r->error() ? r->error()->localizedDescription() : "");
    switch (c.via) {
        case Via::Direct:
            EXPECT_EQ(r->responseString(), "origin");
            EXPECT_EQ(httpProxy.requestCount(), 0u);
            EXPECT_EQ(socks.acceptCount(), 0);
            break;
        case Via::HttpProxy: EXPECT_EQ(r->responseString(), "via proxy " + origin.url("/x")); break;
        case Via::Socks:
            EXPECT_EQ(r->responseString(), "origin");
            EXPECT_EQ(socks.acceptCount(), 1);
            break;
    }
    EXPECT_EQ(HttpRequest::sharedQueue().maxConcurrentOperationCount(), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyScriptTest,
    ::testing::Values(ScriptCase{"FileChoosesProxy", From::File, "return 'PROXY {http}; DIRECT';", Via::HttpProxy},
                      ScriptCase{"FileChoosesSocks", From::File, "return 'SOCKS {socks}';", Via::Socks},
                      ScriptCase{"FileChoosesDirect", From::File, "return 'DIRECT';", Via::Direct},
                      ScriptCase{
                          "HttpChoosesProxy", From::Http,
                          "if (shExpMatch(url, 'http://127.0.0.1:*/x') && isPlainHostName('a')) return 'PROXY {http}';"
                          "return 'DIRECT';",
                          Via::HttpProxy},
                      ScriptCase{"HttpChoosesSocks", From::Http, "return 'SOCKS5 {socks}; PROXY {http}';", Via::Socks},
                      ScriptCase{"Script404", From::Http404, "", Via::Direct},
                      ScriptCase{"ScriptServerRefuses", From::Refused, "", Via::Direct},
                      ScriptCase{"MissingFile", From::MissingFile, "", Via::Direct},
                      ScriptCase{"FileThatNeverEnds", From::EndlessFile, "return 'PROXY {http}';", Via::Direct},
                      ScriptCase{"ScriptThatNeverReturns", From::File, "while (true) {}", Via::Direct},
                      ScriptCase{"ScriptThatThrows", From::File, "throw new Error('no');", Via::Direct},
                      ScriptCase{"ScriptThatDoesNotParse", From::File, "return 'PROXY {http}' +;", Via::Direct},
                      ScriptCase{"AnswerThatIsNotText", From::File, "return 42;", Via::Direct}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProxyScriptEvaluatorTest, StandardFunctionsTable) {
    const std::string script = R"JS(
        function FindProxyForURL(url, host) {
          var r = [];
          r.push(isPlainHostName(host) ? 1 : 0);
          r.push(dnsDomainIs(host, '.example.com') ? 1 : 0);
          r.push(localHostOrDomainIs(host, 'www.example.com') ? 1 : 0);
          r.push(dnsDomainLevels(host));
          r.push(shExpMatch(url, '*/docs/*') ? 1 : 0);
          r.push(isInNet('10.1.2.3', '10.0.0.0', '255.0.0.0') ? 1 : 0);
          r.push(isInNet('11.1.2.3', '10.0.0.0', '255.0.0.0') ? 1 : 0);
          r.push(dnsResolve('127.0.0.1'));
          r.push(weekdayRange('SUN', 'SAT') ? 1 : 0);
          r.push(timeRange(0, 24) ? 1 : 0);
          return r.join(',');
        })JS";
    struct Case {
        const char* url;
        const char* expected;
    } cases[] = {
        {"http://www/docs/a", "1,0,1,0,1,1,0,127.0.0.1,1,1"},
        {"http://www.example.com/x", "0,1,1,2,0,1,0,127.0.0.1,1,1"},
        {"https://other.org/docs/", "0,0,0,1,1,1,0,127.0.0.1,1,1"},
    };
    for (const auto& c : cases) {
        auto answer = ProxyScriptEvaluator::shared().evaluate(script, tvapp::test::url(c.url));
        ASSERT_TRUE(answer) << c.url;
        EXPECT_EQ(*answer, c.expected) << c.url;
    }
}

// Questions that must be answered get a limit no busy machine reaches; a stuck script waits out
// a short one (a deadline is taken when the question is asked).
constexpr double kAnswerSeconds = 60;
constexpr double kStuckSeconds = 3;

TEST(ProxyScriptEvaluatorTest, StuckEvaluatorIsReplaced) {
    ProxyScriptEvaluator& e = ProxyScriptEvaluator::shared();
    e.setDeadlineSeconds(kAnswerSeconds);
    const auto u = tvapp::test::url("http://a.example/");
    ASSERT_TRUE(e.evaluate("function FindProxyForURL(u, h) { return 'DIRECT'; }", u));
    const int first = e.evaluatorPidForTesting();
    e.setDeadlineSeconds(kStuckSeconds);
    EXPECT_FALSE(e.evaluate("function FindProxyForURL(u, h) { for (;;) {} }", u));
    EXPECT_EQ(e.evaluatorPidForTesting(), 0);
    e.setDeadlineSeconds(kAnswerSeconds);
    EXPECT_EQ(e.evaluate("function FindProxyForURL(u, h) { return 'PROXY p:1'; }", u), "PROXY p:1");
    EXPECT_NE(e.evaluatorPidForTesting(), first);
    e.setDeadlineSeconds(2);
}

TEST(ProxyScriptChannelTest, QuestionsAreAnsweredInOrderAndAStuckScriptFailsTheOpenOnes) {
    auto& channel = platform::net::ProxyScriptChannel::forCurrentThread();
    ProxyScriptEvaluator::shared().setDeadlineSeconds(kAnswerSeconds);
    const std::string byHost =
        "function FindProxyForURL(u, h) { if (h == 'loop.example') for (;;) {} return 'PROXY ' + h + ':1'; }";
    std::vector<std::string> answers;
    auto ask = [&](const std::string& script, const std::string& host) {
        channel.evaluate(script, tvapp::test::url("http://" + host + "/"),
                         [&answers](std::optional<std::vector<platform::net::ProxyEntry>> p) {
                             answers.push_back(!p ? "failed" : p->empty() ? "direct" : p->front().host);
                         });
    };
    for (const char* host : {"a.example", "b.example", "c.example"}) ask(byHost, host);
    ask("function FindProxyForURL(u, h) { return 'DIRECT'; }", "d.example");
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return answers.size() == 4; }));
    EXPECT_EQ(answers, (std::vector<std::string>{"a.example", "b.example", "c.example", "direct"}));

    answers.clear();
    ProxyScriptEvaluator::shared().setDeadlineSeconds(kStuckSeconds);
    ask(byHost, "loop.example");
    ask(byHost, "e.example");  // behind the stuck one: fails with it
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<std::string>{"failed", "failed"}));
    ProxyScriptEvaluator::shared().setDeadlineSeconds(kAnswerSeconds);
    ask(byHost, "f.example");  // a fresh evaluator
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers.back(), "f.example");

    // Asked together (the evaluator reads both at once): the answer before the stuck question
    // still comes.
    answers.clear();
    // One timer serves the open questions at the oldest one's deadline, so both take the short
    // one; the evaluator is warm from the last answer.
    ProxyScriptEvaluator::shared().setDeadlineSeconds(kStuckSeconds);
    ask(byHost, "g.example");
    ask(byHost, "loop.example");
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<std::string>{"g.example", "failed"}));
    ProxyScriptEvaluator::shared().setDeadlineSeconds(2);
}

TEST(ProxyScriptEvaluatorTest, AnswersParseIntoEntries) {
    auto e = ProxyScriptEvaluator::parseAnswer(" PROXY a.example:8080 ; SOCKS s:1080; DIRECT");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].host, "a.example");
    EXPECT_EQ(e[0].port, 8080);
    EXPECT_EQ(e[0].typeName(), "HTTP");
    EXPECT_EQ(e[1].typeName(), "SOCKS");
    EXPECT_TRUE(ProxyScriptEvaluator::parseAnswer("DIRECT; PROXY a:1").empty());
    EXPECT_TRUE(ProxyScriptEvaluator::parseAnswer("BOGUS x:1").empty());
    EXPECT_TRUE(ProxyScriptEvaluator::parseAnswer("").empty());
}

TEST(ProxyScriptSynchronous, ScriptFetchedAndRunOnTheCallersThread) {
    HttpTestServer origin;
    origin.route("/x", TestResponse::text("origin"));
    HttpTestServer httpProxy;
    httpProxy.setHandler([](const TestRequest& r) { return TestResponse::text("via proxy " + r.target); });
    HttpTestServer scripts;
    scripts.route("/sync.pac", TestResponse::text("function FindProxyForURL(u, h) { return 'PROXY 127.0.0.1:" +
                                                  std::to_string(httpProxy.port()) + "'; }"));
    useScriptAt(scripts.url("/sync.pac"));
    auto r = HttpRequest::requestWithURL(tvapp::test::url(origin.url("/x")));
    r->startSynchronous();
    SystemProxySettings::setSourceForTesting({});
    ASSERT_FALSE(r->error()) << r->error()->localizedDescription();
    EXPECT_EQ(r->responseString(), "via proxy " + origin.url("/x"));
    EXPECT_EQ(r->proxyType(), "HTTP");
    EXPECT_EQ(HttpRequest::sharedQueue().maxConcurrentOperationCount(), 4);
}

TEST(ProxyScriptQueue, SharedQueueIsOneWiderWhileAScriptLoads) {
    HttpTestServer origin;
    origin.route("/x", TestResponse::text("origin"));
    HttpTestServer scripts;
    TestResponse slow = TestResponse::text("function FindProxyForURL(u, h) { return 'DIRECT'; }");
    slow.fault = TestResponse::Fault::SlowDrip;
    slow.dripBytes = 8;
    slow.dripDelayMs = 20;
    scripts.route("/slow.pac", slow);
    useScriptAt(scripts.url("/slow.pac"));
    auto r = HttpRequest::requestWithURL(tvapp::test::url(origin.url("/x")));
    tvapp::test::Recorder rec;
    rec.attach(*r);
    r->startAsynchronous();
    EXPECT_TRUE(tvapp::test::pumpUntil([] { return HttpRequest::sharedQueue().maxConcurrentOperationCount() == 5; }));
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return rec.ended() && r->isFinished(); }));
    EXPECT_EQ(r->responseString(), "origin");
    EXPECT_EQ(HttpRequest::sharedQueue().maxConcurrentOperationCount(), 4);
    SystemProxySettings::setSourceForTesting({});
}

}  // namespace
