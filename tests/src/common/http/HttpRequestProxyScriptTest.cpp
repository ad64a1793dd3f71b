// Proxy auto-configuration scripts named by the system settings: read from a file or fetched
// over HTTP, run in the evaluator process, choosing PROXY, SOCKS or DIRECT; every failure (a
// missing script, a refusal, a file that never ends, a script that never returns or throws)
// leaves the request direct, and the shared queue's width comes back to 4. A kept script text
// is read again when the settings change, another address is named or it has been kept long;
// the evaluator inherits no lock another thread held when it started, and asking the channel
// never waits for a blocking evaluation on another thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/network/ProxyScript.h"
#include "platform/network/SystemProxySettings.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestProxies.h"
#include "tests/src/common/http/HttpRequestTestSupport.h"
#include "tests/support/BoundedWait.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ScopedProxySettings.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/VirtualClock.h"

namespace {

using common::http::HttpRequest;
using platform::net::ProxyScriptEvaluator;
using platform::net::SystemProxySettings;
using tvapp::test::HttpTestServer;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

// Questions that must be answered get a limit no busy machine reaches (a fresh evaluator's
// start included); a stuck script waits out a short one (a deadline is taken when the question
// is asked). A test waits longer than any deadline it meets.
constexpr double kAnswerSeconds = 60;
constexpr double kStuckSeconds = 3;
constexpr double kAnswerWaitSeconds = 2 * kAnswerSeconds;

SystemProxySettings::Source scriptAt(const std::string& scriptUrl) {
    SystemProxySettings::Source source;
    source.lookup = [scriptUrl](const std::string& name) -> std::optional<std::string> {
        if (name == "TVAPP_PROXY_SCRIPT_URL") return scriptUrl;
        return std::nullopt;
    };
    return source;
}

// Every test starts with fresh evaluators, no kept script text and the environment's (empty)
// proxy settings, and leaves the settings so however it ends.
class FreshProxyScripts : public ::testing::Test {
protected:
    void SetUp() override { common::http::resetProxyScriptsForTesting(); }
    void TearDown() override { common::http::resetProxyScriptsForTesting(); }
    void useScriptAt(const std::string& scriptUrl) { settings_.set(scriptAt(scriptUrl)); }

private:
    tvapp::test::ScopedProxySettings settings_;
};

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

class ProxyScriptTest : public FreshProxyScripts, public ::testing::WithParamInterface<ScriptCase> {
protected:
    // The cases that stall (a file that never ends, a script that never returns) wait out
    // short limits; every other case gets limits no busy machine reaches, so a slow evaluator
    // start never turns its answer into the direct fallback.
    static bool stalls(const ScriptCase& c) {
        return c.from == From::EndlessFile || c.body.find("while (true)") != std::string::npos;
    }
    int limitSeconds() const { return stalls(GetParam()) ? 1 : static_cast<int>(kAnswerSeconds); }
    // The script's read, its run and the request each may take their limit.
    double waitSeconds() const { return 3.0 * (limitSeconds() + 1) + tvapp::test::kEventWaitSeconds; }
    void SetUp() override {
        FreshProxyScripts::SetUp();
        ProxyScriptEvaluator::shared().setDeadlineSeconds(limitSeconds());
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
    ASSERT_TRUE(tvapp::test::run(r, waitSeconds())) << (r->error() ? r->error()->localizedDescription() : "");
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

// An answer as the tests compare it: the first proxy's host, "direct" or "failed".
std::string describe(const std::optional<std::vector<platform::net::ProxyEntry>>& proxies) {
    return !proxies ? "failed" : proxies->empty() ? "direct" : proxies->front().host;
}

// Holds the C library's time-zone lock (what localtime, gmtime, mktime and tzset take) for its
// life: a thread reads the zone from a FIFO that TZ names only while it starts, and sits in that
// read inside tzset, the lock held, until the FIFO's writing end closes. The holder's thread
// must take no time-zone lock meanwhile (no run loop pumping: a task might read the time).
class TimeZoneLockHeld {
public:
    TimeZoneLockHeld() : fifo_(tvapp::test::makeTempDir("zone") + "/fifo") {
        if (::mkfifo(fifo_.c_str(), 0600) != 0) return;
        const char* zone = std::getenv("TZ");
        const std::optional<std::string> previous = zone ? std::optional<std::string>(zone) : std::nullopt;
        ::setenv("TZ", fifo_.c_str(), 1);
        reader_ = std::thread([] { ::tzset(); });
        // The writing end opens once the reader is in its open; the reader then reads on.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!writer_.valid() && std::chrono::steady_clock::now() < until) {
            writer_ = platform::UniqueFd(::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
            if (!writer_.valid()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (previous) {
            ::setenv("TZ", previous->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
    }
    ~TimeZoneLockHeld() {
        if (!reader_.joinable()) return;
        // A reader still in its open is let through as well.
        if (!writer_.valid()) writer_ = platform::UniqueFd(::open(fifo_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        writer_ = platform::UniqueFd();
        reader_.join();
        ::tzset();  // the zone TZ names again
    }
    TimeZoneLockHeld(const TimeZoneLockHeld&) = delete;
    TimeZoneLockHeld& operator=(const TimeZoneLockHeld&) = delete;
    bool held() const { return writer_.valid(); }

private:
    std::string fifo_;
    std::thread reader_;
    platform::UniqueFd writer_;
};

// The first child process a thread of ours started (0 when none).
pid_t firstChildOf(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/children");
    pid_t child = 0;
    in >> child;
    return child;
}

class ProxyScriptEvaluatorTest : public FreshProxyScripts {};
class ProxyScriptChannelTest : public FreshProxyScripts {};

TEST_F(ProxyScriptEvaluatorTest, StandardFunctionsTable) {
    ProxyScriptEvaluator::shared().setDeadlineSeconds(kAnswerSeconds);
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

TEST_F(ProxyScriptEvaluatorTest, StuckEvaluatorIsReplaced) {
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
}

TEST_F(ProxyScriptChannelTest, QuestionsAreAnsweredInOrderAndAStuckScriptFailsTheOpenOnes) {
    auto& channel = platform::net::ProxyScriptChannel::forCurrentThread();
    ProxyScriptEvaluator::shared().setDeadlineSeconds(kAnswerSeconds);
    const std::string byHost =
        "function FindProxyForURL(u, h) { if (h == 'loop.example') for (;;) {} return 'PROXY ' + h + ':1'; }";
    std::vector<std::string> answers;
    auto ask = [&](const std::string& script, const std::string& host) {
        channel.evaluate(script, tvapp::test::url("http://" + host + "/"),
                         [&answers](const std::optional<std::vector<platform::net::ProxyEntry>>& p) {
                             answers.push_back(describe(p));
                         });
    };
    for (const char* host : {"a.example", "b.example", "c.example"}) ask(byHost, host);
    ask("function FindProxyForURL(u, h) { return 'DIRECT'; }", "d.example");
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return answers.size() == 4; }, kAnswerWaitSeconds));
    EXPECT_EQ(answers, (std::vector<std::string>{"a.example", "b.example", "c.example", "direct"}));

    answers.clear();
    ProxyScriptEvaluator::shared().setDeadlineSeconds(kStuckSeconds);
    ask(byHost, "loop.example");
    ask(byHost, "e.example");  // behind the stuck one: fails with it
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<std::string>{"failed", "failed"}));
    ProxyScriptEvaluator::shared().setDeadlineSeconds(kAnswerSeconds);
    ask(byHost, "f.example");  // a fresh evaluator
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return answers.size() == 3; }, kAnswerWaitSeconds));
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
}

// A lock another thread holds while the evaluator starts (here the time-zone lock, which a
// script's local time takes) is not held in the evaluator: its answers that need the lock come
// once the lock is free, from the blocking evaluator and from the channel alike.
enum class Asker { Evaluator, Channel };
struct StartCase {
    const char* name;
    Asker asker;
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class ProxyScriptStartTest : public FreshProxyScripts, public ::testing::WithParamInterface<StartCase> {
protected:
    // Asks the case's way; the answer lands in answers_ (at once from the evaluator, through the
    // run loop from the channel).
    void ask(const std::string& body) {
        const std::string script = "function FindProxyForURL(u, h) { " + body + " }";
        const auto url = tvapp::test::url("http://a.example/");
        if (GetParam().asker == Asker::Evaluator) {
            answers_.push_back(describe(ProxyScriptEvaluator::shared().proxiesForURL(script, url)));
            return;
        }
        platform::net::ProxyScriptChannel::forCurrentThread().evaluate(
            script, url, [this](const std::optional<std::vector<platform::net::ProxyEntry>>& p) {
                answers_.push_back(describe(p));
            });
    }
    std::vector<std::string> answers_;
};

TEST_P(ProxyScriptStartTest, ALockHeldWhenTheEvaluatorStartsIsNotHeldInIt) {
    ProxyScriptEvaluator::shared().setDeadlineSeconds(kAnswerSeconds);
    {
        TimeZoneLockHeld zoneLock;
        ASSERT_TRUE(zoneLock.held());
        ask("return 'DIRECT';");  // starts a fresh evaluator, which needs no lock to answer this
    }
    ask("return timeRange(0, 24) ? 'PROXY local.example:1' : 'DIRECT';");  // local time: the lock
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return answers_.size() == 2; }, kAnswerWaitSeconds));
    EXPECT_EQ(answers_, (std::vector<std::string>{"direct", "local.example"}));
}

INSTANTIATE_TEST_SUITE_P(Askers, ProxyScriptStartTest,
                         ::testing::Values(StartCase{"BlockingEvaluator", Asker::Evaluator},
                                           StartCase{"Channel", Asker::Channel}),
                         [](const auto& info) { return std::string(info.param.name); });

// The channel reads the deadline without waiting for the evaluator that a blocking evaluation
// on another thread holds until its own deadline.
TEST_F(ProxyScriptChannelTest, AskingDoesNotWaitForABlockingEvaluationElsewhere) {
    ProxyScriptEvaluator::shared().setDeadlineSeconds(kAnswerSeconds);
    struct Blocking {
        std::atomic<pid_t> thread{0};
        std::atomic<bool> done{false};
        std::optional<std::string> answer;
    };
    auto blocking = std::make_shared<Blocking>();
    tvapp::test::Worker worker([blocking] {
        blocking->thread = ::gettid();
        blocking->answer = ProxyScriptEvaluator::shared().evaluate("function FindProxyForURL(u, h) { for (;;) {} }",
                                                                   tvapp::test::url("http://loop.example/"));
        blocking->done = true;
    });
    // Once its evaluator runs, the blocking evaluation holds the evaluator until it ends.
    pid_t evaluator = 0;
    ASSERT_TRUE(tvapp::test::pumpUntil([&] {
        evaluator = blocking->thread ? firstChildOf(blocking->thread) : 0;
        return evaluator > 0;
    }));
    // Held by a descriptor: the process, not whatever later takes its number.
    const platform::UniqueFd evaluatorHandle(static_cast<int>(::syscall(SYS_pidfd_open, evaluator, 0)));

    std::optional<std::string> answer;
    bool blockingMeanwhile = false;
    platform::net::ProxyScriptChannel::forCurrentThread().evaluate(
        "function FindProxyForURL(u, h) { return 'PROXY a.example:1'; }", tvapp::test::url("http://a.example/"),
        [&](const std::optional<std::vector<platform::net::ProxyEntry>>& p) {
            answer = describe(p);
            blockingMeanwhile = !blocking->done;
        });
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return answer.has_value(); }, kAnswerWaitSeconds));
    EXPECT_EQ(answer, "a.example");
    EXPECT_TRUE(blockingMeanwhile) << "the channel's question waited for the blocking evaluation to end";

    // The blocking evaluation ends when its evaluator dies.
    ASSERT_TRUE(evaluatorHandle.valid());
    ::syscall(SYS_pidfd_send_signal, evaluatorHandle.get(), SIGKILL, nullptr, 0);
    ASSERT_TRUE(worker.joinWithin(kAnswerWaitSeconds));
    EXPECT_FALSE(blocking->answer);
}

TEST_F(ProxyScriptEvaluatorTest, AnswersParseIntoEntries) {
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

class ProxyScriptSynchronous : public FreshProxyScripts {};

TEST_F(ProxyScriptSynchronous, ScriptFetchedAndRunOnTheCallersThread) {
    ProxyScriptEvaluator::shared().setDeadlineSeconds(kAnswerSeconds);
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
    ASSERT_FALSE(r->error()) << r->error()->localizedDescription();
    EXPECT_EQ(r->responseString(), "via proxy " + origin.url("/x"));
    EXPECT_EQ(r->proxyType(), "HTTP");
    EXPECT_EQ(HttpRequest::sharedQueue().maxConcurrentOperationCount(), 4);
}

class ProxyScriptQueue : public FreshProxyScripts {};

TEST_F(ProxyScriptQueue, SharedQueueIsOneWiderWhileAScriptLoads) {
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
}

// A kept script text serves later requests until the script may have changed: the settings
// were replaced (the same address may now be another server's), another address was asked
// for meanwhile, or the text was kept an hour. Each case reads the script, changes it at the
// same address, and asks again.
enum class Change { Nothing, SettingsReplaced, AnotherAddressAsked, KeptAnHour };
struct KeptTextCase {
    const char* name;
    Change change;
    const char* answer;  // the later request's
    size_t scriptReads;
};
void PrintTo(const KeptTextCase& c, std::ostream* os) { *os << c.name; }

class ProxyScriptKeptTextTest : public FreshProxyScripts, public ::testing::WithParamInterface<KeptTextCase> {};

TEST_P(ProxyScriptKeptTextTest, AChangedScriptIsReadAgainOnceItMayHaveChanged) {
    const KeptTextCase& c = GetParam();
    std::optional<tvapp::test::VirtualClock> clock;
    if (c.change == Change::KeptAnHour) clock.emplace();
    ProxyScriptEvaluator::shared().setDeadlineSeconds(kAnswerSeconds);
    HttpTestServer origin, proxyA, proxyB, scripts;
    origin.route("/x", TestResponse::text("origin"));
    proxyA.setHandler([](const TestRequest&) { return TestResponse::text("via A"); });
    proxyB.setHandler([](const TestRequest&) { return TestResponse::text("via B"); });
    auto through = [](const HttpTestServer& proxy) {
        return TestResponse::text(
            "function FindProxyForURL(u, h) { return 'PROXY 127.0.0.1:" + std::to_string(proxy.port()) + "'; }");
    };
    scripts.route("/proxy.pac", through(proxyA));
    scripts.route("/direct.pac", TestResponse::text("function FindProxyForURL(u, h) { return 'DIRECT'; }"));
    useScriptAt(scripts.url("/proxy.pac"));
    // The script's fetch and the request each within their time-out, the script within its deadline.
    constexpr double kTimeOut = 20;
    auto get = [&](std::optional<std::string> scriptUrl = std::nullopt) {
        auto r = HttpRequest::requestWithURL(tvapp::test::url(origin.url("/x")));
        r->setTimeOutSeconds(kTimeOut);
        if (scriptUrl) r->setPACurl(tvapp::test::url(*scriptUrl));
        const bool finished = tvapp::test::run(r, 2 * kTimeOut + kAnswerWaitSeconds);
        return finished ? r->responseString().value_or("") : std::string("failed");
    };

    ASSERT_EQ(get(), "via A");
    scripts.route("/proxy.pac", through(proxyB));
    switch (c.change) {
        case Change::Nothing: break;
        case Change::SettingsReplaced: useScriptAt(scripts.url("/proxy.pac")); break;
        case Change::AnotherAddressAsked: EXPECT_EQ(get(scripts.url("/direct.pac")), "origin"); break;
        case Change::KeptAnHour: clock->advance(3600); break;
    }
    EXPECT_EQ(get(), c.answer);
    size_t reads = 0;
    for (const TestRequest& r : scripts.requests()) reads += r.target == "/proxy.pac" ? 1 : 0;
    EXPECT_EQ(reads, c.scriptReads);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyScriptKeptTextTest,
    ::testing::Values(KeptTextCase{"NothingChanged", Change::Nothing, "via A", 1},
                      KeptTextCase{"SettingsReplacedWithTheSameAddress", Change::SettingsReplaced, "via B", 2},
                      KeptTextCase{"AnotherAddressAskedMeanwhile", Change::AnotherAddressAsked, "via B", 2},
                      KeptTextCase{"KeptAnHour", Change::KeptAnHour, "via B", 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
