// Proxy auto-configuration scripts named by the system settings: read from a file or fetched
// over HTTP, run in the evaluator process, choosing PROXY, SOCKS or DIRECT, whatever the
// script's length up to the evaluator's bound; every failure (a missing script, a refusal, a
// file that never ends, a script that never returns or throws, one past the bound, refused
// before it is read whole) leaves the request direct, and the shared queue's width comes back
// to 4. A kept script text is read again when the settings change, another address is named,
// it has been kept a minute or the clock went back; the evaluator inherits no lock another
// thread held when it started and no descriptor but its socket, its start is not counted
// against a question, a start that fails is logged once, and it ends with the program that
// asked. Asking the channel never waits for a blocking evaluation on another thread; blocking
// questions are answered or refused within their own deadlines, however many ask at once and
// however long the script's text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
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
// A question that must end by its deadline gets a short one, and is allowed this much more
// (measured from its own ask) for a loaded machine and a sanitizer build: a fresh evaluator's
// start, the kill of a stuck one.
constexpr double kShortDeadlineSeconds = 1;
constexpr double kDeadlineMarginSeconds = 8;

const char* const kLoopingScript = "function FindProxyForURL(u, h) { for (;;) {} }";
const char* const kDirectScript = "function FindProxyForURL(u, h) { return 'DIRECT'; }";

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A process held by a descriptor, so that a signal reaches it and not whatever later takes its
// number; invalid when it has ended already.
platform::UniqueFd processHandle(pid_t pid) {
    return platform::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

void signalProcess(const platform::UniqueFd& process, int signal) {
    if (process.valid()) ::syscall(SYS_pidfd_send_signal, process.get(), signal, nullptr, 0);
}

// Whether the process has ended within the wait.
bool endsWithin(const platform::UniqueFd& process, double seconds) {
    if (!process.valid()) return true;
    pollfd p{process.get(), POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(seconds * 1000)) == 1;
}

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
    // The body comes after host rules that match no test host, about this many bytes of them:
    // longer than a socket takes at once.
    size_t hostRuleBytes = 0;
};
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

// Script lines that each send one domain direct, about `bytes` of them; past 300 KB, comment
// lines (the engine compiles many rules slowly, and what is tested is the text's length).
std::string hostRules(size_t bytes) {
    constexpr size_t kMostRuleBytes = 300 << 10;
    std::string rules;
    for (int i = 0; rules.size() < std::min(bytes, kMostRuleBytes); ++i)
        rules += "if (dnsDomainIs(host, '.h" + std::to_string(i) + ".example')) return 'DIRECT';\n";
    while (rules.size() < bytes) rules += "// the host rules above send the listed domains direct\n";
    return rules;
}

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
    const std::string script = "function FindProxyForURL(url, host) {" + hostRules(c.hostRuleBytes) + body + "}";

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
    ::testing::Values(
        ScriptCase{"FileChoosesProxy", From::File, "return 'PROXY {http}; DIRECT';", Via::HttpProxy},
        ScriptCase{"FileChoosesSocks", From::File, "return 'SOCKS {socks}';", Via::Socks},
        ScriptCase{"FileChoosesDirect", From::File, "return 'DIRECT';", Via::Direct},
        ScriptCase{"HttpChoosesProxy", From::Http,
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
        ScriptCase{"AnswerThatIsNotText", From::File, "return 42;", Via::Direct},
        ScriptCase{"LongFileChoosesProxy", From::File, "return 'PROXY {http}';", Via::HttpProxy, 300 << 10},
        ScriptCase{"LongHttpChoosesProxy", From::Http, "return 'PROXY {http}';", Via::HttpProxy, 2 << 20}),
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

// dnsDomainIs answers as its definition in the script language does (the host's last
// characters are the domain, compared exactly), also for hosts past ASCII and for arguments
// that are not plain strings, which the definition does not turn into text.
TEST_F(ProxyScriptEvaluatorTest, DnsDomainIsAnswersAsItsDefinition) {
    ProxyScriptEvaluator::shared().setDeadlineSeconds(kAnswerSeconds);
    struct Case {
        const char* arguments;  // in the script language
        const char* expected;
    } cases[] = {
        {"'www.example.com', '.example.com'", "true"},
        {"'www.example.com', 'example.com'", "true"},
        {"'www.example.com', 'www.example.com'", "true"},
        {"'www.example.com', ''", "true"},
        {"'example.com', '.example.com'", "false"},
        {"'www.example.com', '.EXAMPLE.com'", "false"},
        {"'www.example.com', '.example.co'", "false"},
        {"'www.b\\u00fccher.example', '.example'", "true"},
        {"'www.b\\u00fccher.example', 'cher.example'", "true"},
        {"'www.example.com', '\\u00e9.example.com'", "false"},
        {"'x.\\ud83d\\ude00', '\\ude00'", "true"},
        {"new String('www.example.com'), '.example.com'", "true"},
        {"'www.example.com', new String('.example.com')", "false"},
        {"12345, '45'", "false"},
        {"'www.example.com'", "threw"},
    };
    for (const Case& c : cases) {
        const std::string script =
            std::string("function FindProxyForURL(url, host) {\n  try { return String(dnsDomainIs(") + c.arguments +
            ")); } catch (e) { return 'threw'; }\n}";
        auto answer = ProxyScriptEvaluator::shared().evaluate(script, tvapp::test::url("http://a.example/"));
        ASSERT_TRUE(answer) << c.arguments;
        EXPECT_EQ(*answer, c.expected) << c.arguments;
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

// The shared evaluator serves every thread: the end of the thread that asked first does not
// take it down (it would fail whatever another thread was asking meanwhile).
TEST_F(ProxyScriptEvaluatorTest, TheSharedEvaluatorOutlivesTheThreadThatStartedIt) {
    ProxyScriptEvaluator& e = ProxyScriptEvaluator::shared();
    e.setDeadlineSeconds(kAnswerSeconds);
    const std::string script = "function FindProxyForURL(u, h) { return 'PROXY p:1'; }";
    const auto u = tvapp::test::url("http://a.example/");
    std::optional<std::string> first;
    tvapp::test::Worker asker([&] { first = e.evaluate(script, u); });
    ASSERT_TRUE(asker.joinWithin(kAnswerWaitSeconds));
    ASSERT_EQ(first, "PROXY p:1");
    const platform::UniqueFd evaluator = processHandle(e.evaluatorPidForTesting());
    ASSERT_TRUE(evaluator.valid());
    // A death signal follows the asker's end at once; a second is ample on a loaded machine.
    EXPECT_FALSE(endsWithin(evaluator, 1.0)) << "the evaluator ended with the thread that started it";
    const int pid = e.evaluatorPidForTesting();
    EXPECT_EQ(e.evaluate(script, u), "PROXY p:1");
    EXPECT_EQ(e.evaluatorPidForTesting(), pid);
}

// Many threads ask at once about a script that never returns: none waits for the others' whole
// deadlines, each is refused within its own (the wait for the evaluator included).
TEST_F(ProxyScriptEvaluatorTest, BlockingQuestionsAskedTogetherEachEndWithinTheirOwnDeadline) {
    ProxyScriptEvaluator& e = ProxyScriptEvaluator::shared();
    e.setDeadlineSeconds(kAnswerSeconds);
    const auto u = tvapp::test::url("http://loop.example/");
    ASSERT_TRUE(e.evaluate(kDirectScript, u));  // warm: the start is not what is asked about
    e.setDeadlineSeconds(kShortDeadlineSeconds);
    constexpr int kAskers = 16;
    struct Asked {
        double seconds = -1;
        bool answered = false;
    };
    auto asked = std::make_shared<std::array<Asked, kAskers>>();
    std::vector<std::unique_ptr<tvapp::test::Worker>> askers;
    askers.reserve(kAskers);
    for (int i = 0; i < kAskers; ++i) {
        askers.push_back(std::make_unique<tvapp::test::Worker>([asked, i, u] {
            const auto start = std::chrono::steady_clock::now();
            const bool answered = ProxyScriptEvaluator::shared().evaluate(kLoopingScript, u).has_value();
            (*asked)[i] = {secondsSince(start), answered};
        }));
    }
    // Asked one after another, they would take kAskers deadlines and more.
    for (auto& asker : askers)
        ASSERT_TRUE(asker->joinWithin(kAskers * (kShortDeadlineSeconds + ProxyScriptEvaluator::kStartSeconds)));
    for (int i = 0; i < kAskers; ++i) {
        EXPECT_FALSE((*asked)[i].answered) << "asker " << i;
        EXPECT_LE((*asked)[i].seconds, kShortDeadlineSeconds + kDeadlineMarginSeconds) << "asker " << i;
    }
}

// A question longer than the socket takes while the evaluator takes nothing (stopped): the
// writing is under the deadline too, and the stuck evaluator is replaced.
TEST_F(ProxyScriptEvaluatorTest, ALongQuestionIsWrittenWithinItsDeadline) {
    ProxyScriptEvaluator& e = ProxyScriptEvaluator::shared();
    e.setDeadlineSeconds(kAnswerSeconds);
    const auto u = tvapp::test::url("http://a.example/");
    ASSERT_TRUE(e.evaluate(kDirectScript, u));
    const platform::UniqueFd evaluator = processHandle(e.evaluatorPidForTesting());
    ASSERT_TRUE(evaluator.valid());
    signalProcess(evaluator, SIGSTOP);
    e.setDeadlineSeconds(kShortDeadlineSeconds);
    struct Asked {
        std::atomic<bool> done{false};
        double seconds = -1;
        bool answered = false;
    };
    auto asked = std::make_shared<Asked>();
    auto script = std::make_shared<const std::string>("function FindProxyForURL(url, host) {" + hostRules(2 << 20) +
                                                      "return 'PROXY p:1'; }");
    tvapp::test::Worker asker([asked, script, u] {
        const auto start = std::chrono::steady_clock::now();
        asked->answered = ProxyScriptEvaluator::shared().evaluate(*script, u).has_value();
        asked->seconds = secondsSince(start);
        asked->done = true;
    });
    const bool ended = asker.joinWithin(kShortDeadlineSeconds + kDeadlineMarginSeconds);
    signalProcess(evaluator, SIGKILL);  // lets a writer that waits for it go
    ASSERT_TRUE(ended || asker.joinWithin()) << "the question did not end";
    EXPECT_TRUE(ended) << "the question ended only when its evaluator was killed";
    EXPECT_FALSE(asked->answered);
    EXPECT_LE(asked->seconds, kShortDeadlineSeconds + kDeadlineMarginSeconds);
    EXPECT_TRUE(endsWithin(evaluator, kAnswerWaitSeconds));
}

// The evaluator starts holding its socket (descriptor 3), standard input, output and error, and
// nothing else of ours, though a descriptor of ours would be inherited.
TEST_F(ProxyScriptEvaluatorTest, TheEvaluatorHoldsNoDescriptorOfOursButItsSocket) {
    const platform::UniqueFd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const platform::UniqueFd inheritable(::fcntl(devNull.get(), F_DUPFD, 4));  // close-on-exec not set
    ASSERT_TRUE(inheritable.valid());
    ProxyScriptEvaluator& e = ProxyScriptEvaluator::shared();
    e.setDeadlineSeconds(kAnswerSeconds);
    ASSERT_TRUE(e.evaluate(kDirectScript, tvapp::test::url("http://a.example/")));
    std::set<int> held;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(e.evaluatorPidForTesting()) + "/fd", error))
        held.insert(std::stoi(entry.path().filename().string()));
    ASSERT_FALSE(error) << error.message();
    EXPECT_TRUE(held.count(3)) << "no socket";
    for (int fd : held) EXPECT_LE(fd, 3) << "the evaluator holds descriptor " << fd;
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

// Asks the case's way without blocking the test's thread (the blocking evaluator on a worker
// thread, the channel on this thread's loop); answers are logged as describe() gives them.
template <class Case>
class AskingTest : public FreshProxyScripts, public ::testing::WithParamInterface<Case> {
protected:
    void ask(const std::string& script) {
        const auto u = tvapp::test::url("http://a.example/");
        auto answers = answers_;
        if (this->GetParam().asker == Asker::Evaluator) {
            askers_.push_back(std::make_unique<tvapp::test::Worker>([answers, script, u] {
                answers->add(describe(ProxyScriptEvaluator::shared().proxiesForURL(script, u)));
            }));
            return;
        }
        platform::net::ProxyScriptChannel::forCurrentThread().evaluate(
            script, u,
            [answers](const std::optional<std::vector<platform::net::ProxyEntry>>& p) { answers->add(describe(p)); });
    }
    // Whether `n` answers have come within the wait; this thread's loop turns meanwhile.
    bool answered(size_t n, double seconds = kAnswerWaitSeconds) {
        return tvapp::test::pumpUntil([&] { return answers_->entries().size() >= n; }, seconds);
    }
    std::vector<std::string> answers() const { return answers_->entries(); }

private:
    std::shared_ptr<tvapp::test::CallLog> answers_ = std::make_shared<tvapp::test::CallLog>();
    std::vector<std::unique_ptr<tvapp::test::Worker>> askers_;
};

// An evaluator whose start the test holds: a program that waits for a line on a FIFO, then
// becomes this test program in evaluator mode (the same process, the same arguments).
class HeldEvaluatorProgram {
public:
    HeldEvaluatorProgram() : dir_(tvapp::test::makeTempDir("held")) {
        const std::string gate = dir_ + "/gate";
        std::error_code error;
        const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
        if (error || ::mkfifo(gate.c_str(), 0600) != 0) return;
        // Open for writing as well, so that the program's read waits for the line, not an end.
        gate_ = platform::UniqueFd(::open(gate.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        const std::string program =
            "#!/bin/bash\nread -r _ < '" + gate + "'\nexec -a tvapp-proxy-script-evaluator '" + self + "' \"$@\"\n";
        if (!platform::FileUtil::writeFileAtomically(path(), program) || ::chmod(path().c_str(), 0700) != 0)
            gate_ = platform::UniqueFd();
    }
    bool ready() const { return gate_.valid(); }
    std::string path() const { return dir_ + "/evaluator"; }
    void letGo() { ASSERT_EQ(::write(gate_.get(), "go\n", 3), 3); }

private:
    std::string dir_;
    platform::UniqueFd gate_;
};

class ProxyScriptAskerTest : public AskingTest<StartCase> {};

// A fresh evaluator's start held past the question's deadline: the question is still answered,
// its deadline counted from the evaluator's greeting.
TEST_P(ProxyScriptAskerTest, AStartLongerThanTheDeadlineIsNotCountedAgainstTheQuestion) {
    constexpr double kDeadlineSeconds = 4;
    HeldEvaluatorProgram held;
    ASSERT_TRUE(held.ready());
    ProxyScriptEvaluator::setEvaluatorProgramForTesting(held.path());
    ProxyScriptEvaluator::shared().setDeadlineSeconds(kDeadlineSeconds);
    ask("function FindProxyForURL(u, h) { return 'PROXY held.example:1'; }");
    static_cast<void>(answered(1, kDeadlineSeconds + 1));  // the start held past the deadline
    held.letGo();
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(answers(), (std::vector<std::string>{"held.example"}));
}

INSTANTIATE_TEST_SUITE_P(Askers, ProxyScriptAskerTest,
                         ::testing::Values(StartCase{"BlockingEvaluator", Asker::Evaluator},
                                           StartCase{"Channel", Asker::Channel}),
                         [](const auto& info) { return std::string(info.param.name); });

class ProxyScriptSlowLoadTest : public AskingTest<StartCase> {};

// A script whose load outlasts the first question's deadline: that question is refused, but
// the evaluator goes on loading, and a later question finds the script loaded. Its deadline is
// shorter than the whole load (a fresh evaluator's, or one that began again, would not be done
// by then) and longer than what is left of it.
TEST_P(ProxyScriptSlowLoadTest, AScriptSlowerToLoadThanTheDeadlineIsUsedByALaterQuestion) {
    constexpr double kFirstDeadlineSeconds = 5;
    constexpr int kLoadMilliseconds = 10000;
    constexpr double kLaterDeadlineSeconds = 9;
    const std::string script = "var loadedAt = Date.now() + " + std::to_string(kLoadMilliseconds) +
                               "; while (Date.now() < loadedAt) {}"
                               "function FindProxyForURL(u, h) { return 'PROXY loaded.example:1'; }";
    ProxyScriptEvaluator::shared().setDeadlineSeconds(kFirstDeadlineSeconds);
    ask(script);
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(answers(), (std::vector<std::string>{"failed"})) << "answered before its script could load";
    ProxyScriptEvaluator::shared().setDeadlineSeconds(kLaterDeadlineSeconds);
    ask(script);
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(answers().back(), "loaded.example");
}

INSTANTIATE_TEST_SUITE_P(Askers, ProxyScriptSlowLoadTest,
                         ::testing::Values(StartCase{"BlockingEvaluator", Asker::Evaluator},
                                           StartCase{"Channel", Asker::Channel}),
                         [](const auto& info) { return std::string(info.param.name); });

// `count` host rules in one function: past about 65,000 the engine refuses to compile it.
std::string oneFunctionOfRules(int count) {
    std::string script = "function FindProxyForURL(url, host) {\n";
    for (int i = 0; i < count; ++i) script += "if (host == 'h" + std::to_string(i) + "') return 'DIRECT';\n";
    return script + "return 'PROXY rules.example:1'; }";
}

// The same rules over functions of 5,000 each, which the engine compiles.
std::string functionsOfRules(int count) {
    constexpr int kPerFunction = 5000;
    std::string script, calls;
    for (int f = 0; f * kPerFunction < count; ++f) {
        const std::string name = "rules" + std::to_string(f);
        script += "function " + name + "(host) {\n";
        for (int i = f * kPerFunction; i < std::min(count, (f + 1) * kPerFunction); ++i)
            script += "if (host == 'h" + std::to_string(i) + "') return 'DIRECT';\n";
        script += "return null; }\n";
        calls += "if (" + name + "(host)) return 'DIRECT';\n";
    }
    return script + "function FindProxyForURL(url, host) {\n" + calls + "return 'PROXY rules.example:1'; }";
}

// A script that does not load (the engine's own limit, a parse error, a top level that throws
// or never ends) fails its questions without being loaded again for each, and is logged once
// with the reason; one that loads is used and not logged.
struct LoadCase {
    const char* name;
    std::string script;
    const char* answer;  // each question's
    const char* reason;  // in the one line logged; none for a script that loads
    Asker asker;
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class ProxyScriptLoadTest : public AskingTest<LoadCase> {};

TEST_P(ProxyScriptLoadTest, AScriptThatDoesNotLoadIsLoggedOnceWithItsReason) {
    // What a script that never ends may take to load (the bound), and a question's deadline
    // that no load or answer here reaches.
    constexpr double kLoadBoundSeconds = 2;
    const LoadCase& c = GetParam();
    platform::LogCapture log;
    ProxyScriptEvaluator::setLoadSecondsForTesting(kLoadBoundSeconds);
    ProxyScriptEvaluator::shared().setDeadlineSeconds(kAnswerSeconds);
    for (size_t n = 1; n <= 2; ++n) {
        ask(c.script);
        ASSERT_TRUE(answered(n));
    }
    EXPECT_EQ(answers(), (std::vector<std::string>{c.answer, c.answer}));
    std::vector<std::string> notices;
    for (const std::string& line : log.lines())
        if (line.find("did not load") != std::string::npos) notices.push_back(line);
    if (!c.reason) {
        EXPECT_TRUE(notices.empty()) << log.joined();
        return;
    }
    ASSERT_EQ(notices.size(), 1u) << log.joined();
    EXPECT_NE(notices[0].find(c.reason), std::string::npos) << notices[0];
}

std::vector<LoadCase> loadCases() {
    struct Script {
        const char* name;
        std::string text;
        const char* answer;
        const char* reason;
    };
    const Script scripts[] = {
        {"OverTheEnginesLimit", oneFunctionOfRules(70000), "failed", "RangeError: const limit"},
        {"DoesNotParse", "function FindProxyForURL(u, h) { return 'DIRECT' +; }", "failed", "SyntaxError"},
        {"TopLevelThrows", "throw new Error('no such zone'); function FindProxyForURL(u, h) { return 'DIRECT'; }",
         "failed", "Error: no such zone"},
        {"TopLevelNeverEnds", "for (;;) {} function FindProxyForURL(u, h) { return 'DIRECT'; }", "failed",
         "none within 2 s"},
        {"SameRulesOverSeveralFunctions", functionsOfRules(70000), "rules.example", nullptr},
    };
    std::vector<LoadCase> cases;
    for (const Script& s : scripts) {
        cases.push_back({s.name, s.text, s.answer, s.reason, Asker::Evaluator});
        cases.push_back({s.name, s.text, s.answer, s.reason, Asker::Channel});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProxyScriptLoadTest, ::testing::ValuesIn(loadCases()), [](const auto& info) {
    return std::string(info.param.name) + (info.param.asker == Asker::Evaluator ? "AskedBlocking" : "AskedByChannel");
});

// The blocking evaluator sends a script's text once to an evaluator: later questions about the
// same script carry only the address, and the text goes again when it changes or when a fresh
// evaluator starts.
TEST_F(ProxyScriptEvaluatorTest, AScriptGoesToAnEvaluatorOnceAndAgainOnlyWhenItChanges) {
    ProxyScriptEvaluator& e = ProxyScriptEvaluator::shared();
    e.setDeadlineSeconds(kAnswerSeconds);
    auto through = [](const char* proxy) {
        return "function FindProxyForURL(url, host) {" + hostRules(300 << 10) + "return 'PROXY " + proxy + ":1'; }";
    };
    const std::string first = through("first.example"), second = through("second.example");
    // A question without its script is its address, host and limits: far less than this.
    constexpr uint64_t kMostWithoutText = 1024;
    struct Step {
        const std::string& script;
        const char* answer;
        bool textSent;
        bool freshEvaluator = false;
    };
    const Step steps[] = {
        {first, "first.example", true},   {first, "first.example", false},   {first, "first.example", false},
        {second, "second.example", true}, {second, "second.example", false}, {second, "second.example", true, true},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        if (step.freshEvaluator) {
            const platform::UniqueFd evaluator = processHandle(e.evaluatorPidForTesting());
            signalProcess(evaluator, SIGKILL);
            ASSERT_TRUE(endsWithin(evaluator, kAnswerWaitSeconds));
        }
        const uint64_t before = e.bytesWrittenForTesting();
        EXPECT_EQ(describe(e.proxiesForURL(step.script, tvapp::test::url("http://a.example/"))), step.answer)
            << "step " << i;
        const uint64_t written = e.bytesWrittenForTesting() - before;
        if (step.textSent) {
            EXPECT_GT(written, step.script.size()) << "step " << i;
        } else {
            EXPECT_LT(written, kMostWithoutText) << "step " << i;
        }
    }
}

// A plain thread (no platform::Thread) whose first use of a run loop is its channel: its loop
// outlives the channel, which takes its source and timer off it as the thread ends.
TEST_F(ProxyScriptChannelTest, AThreadWhoseFirstRunLoopUseIsItsChannelEndsCleanly) {
    ProxyScriptEvaluator::shared().setDeadlineSeconds(kAnswerSeconds);
    auto answer = std::make_shared<std::optional<std::string>>();
    tvapp::test::Worker thread([answer] {
        platform::net::ProxyScriptChannel::forCurrentThread().evaluate(
            kDirectScript, tvapp::test::url("http://a.example/"),
            [answer](const std::optional<std::vector<platform::net::ProxyEntry>>& p) { *answer = describe(p); });
        platform::RunLoop::current().runUntil([&] { return answer->has_value(); }, kAnswerWaitSeconds);
    });
    ASSERT_TRUE(thread.joinWithin(kAnswerWaitSeconds + tvapp::test::kThreadWaitSeconds));
    EXPECT_EQ(*answer, "direct");
}

// A child made with fork() asks the blocking evaluator, which its parent had started from a
// thread the child does not have, and which another of the parent's threads may hold at that
// moment: the child's question is answered within its bounds.
enum class AtFork { Idle, HeldByAnotherThread };
struct ForkCase {
    const char* name;
    AtFork atFork;
};
void PrintTo(const ForkCase& c, std::ostream* os) { *os << c.name; }

class ProxyScriptForkTest : public FreshProxyScripts, public ::testing::WithParamInterface<ForkCase> {};

TEST_P(ProxyScriptForkTest, AQuestionInAForkedChildIsAnswered) {
    ProxyScriptEvaluator& e = ProxyScriptEvaluator::shared();
    e.setDeadlineSeconds(kAnswerSeconds);
    const auto u = tvapp::test::url("http://a.example/");
    ASSERT_TRUE(e.evaluate(kDirectScript, u));  // the parent's evaluator runs
    std::optional<tvapp::test::Worker> holder;
    if (GetParam().atFork == AtFork::HeldByAnotherThread) {
        const uint64_t before = e.bytesWrittenForTesting();
        holder.emplace([u] { static_cast<void>(ProxyScriptEvaluator::shared().evaluate(kLoopingScript, u)); });
        // Its question written, the holder waits for an answer that never comes.
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return e.bytesWrittenForTesting() > before; }));
    }
    const platform::UniqueFd parentsEvaluator = processHandle(e.evaluatorPidForTesting());
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const auto answer =
            ProxyScriptEvaluator::shared().evaluate("function FindProxyForURL(u, h) { return 'PROXY child:1'; }", u);
        _exit(answer == "PROXY child:1" ? 0 : 1);
    }
    const platform::UniqueFd childHandle = processHandle(child);
    const platform::ScopeExit reapChild([child] {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    });
    ASSERT_TRUE(endsWithin(childHandle, kAnswerWaitSeconds)) << "the child's question did not return";
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's question was not answered";
    if (holder) {
        signalProcess(parentsEvaluator, SIGKILL);  // the holder's question ends with it
        EXPECT_TRUE(holder->joinWithin(kAnswerWaitSeconds));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProxyScriptForkTest,
                         ::testing::Values(ForkCase{"EvaluatorIdle", AtFork::Idle},
                                           ForkCase{"EvaluatorHeldByAnotherThread", AtFork::HeldByAnotherThread}),
                         [](const auto& info) { return std::string(info.param.name); });

// An evaluator that does not start (its program is not an evaluator, or cannot be started)
// fails every question, and says why once.
struct FailedStartCase {
    const char* name;
    const char* program;
    const char* reason;  // in the line logged
    Asker asker;
};
void PrintTo(const FailedStartCase& c, std::ostream* os) { *os << c.name; }

class ProxyScriptFailedStartTest : public AskingTest<FailedStartCase> {};

TEST_P(ProxyScriptFailedStartTest, AFailedStartIsLoggedOnceWithItsReason) {
    const FailedStartCase& c = GetParam();
    platform::LogCapture log;
    ProxyScriptEvaluator::shared().setDeadlineSeconds(kAnswerSeconds);
    ProxyScriptEvaluator::setEvaluatorProgramForTesting(c.program);
    for (size_t n = 1; n <= 2; ++n) {
        ask(kDirectScript);
        ASSERT_TRUE(answered(n));
    }
    EXPECT_EQ(answers(), (std::vector<std::string>{"failed", "failed"}));
    std::vector<std::string> notices;
    for (const std::string& line : log.lines())
        if (line.find("evaluator did not start") != std::string::npos) notices.push_back(line);
    ASSERT_EQ(notices.size(), 1u) << log.joined();
    EXPECT_NE(notices[0].find(c.reason), std::string::npos) << notices[0];

    ProxyScriptEvaluator::setEvaluatorProgramForTesting("");  // this program again: it starts
    ask(kDirectScript);
    ASSERT_TRUE(answered(3));
    EXPECT_EQ(answers().back(), "direct");
}

INSTANTIATE_TEST_SUITE_P(Cases, ProxyScriptFailedStartTest,
                         ::testing::Values(FailedStartCase{"NotAnEvaluatorAskedBlocking", "/bin/true",
                                                           "/bin/true did not greet as an evaluator", Asker::Evaluator},
                                           FailedStartCase{"NotAnEvaluatorAskedByChannel", "/bin/true",
                                                           "/bin/true did not greet as an evaluator", Asker::Channel},
                                           FailedStartCase{"NoProgramAskedBlocking", "/nonexistent/evaluator",
                                                           "No such file or directory", Asker::Evaluator},
                                           FailedStartCase{"NoProgramAskedByChannel", "/nonexistent/evaluator",
                                                           "No such file or directory", Asker::Channel}),
                         [](const auto& info) { return std::string(info.param.name); });

// A program that asked about a script that never returns ends while the evaluator runs it
// (it exits, or is killed): the evaluator ends too, rather than keep a core busy.
enum class AskerEnd { Exits, IsKilled };
struct AskerEndCase {
    const char* name;
    AskerEnd end;
};
void PrintTo(const AskerEndCase& c, std::ostream* os) { *os << c.name; }

class ProxyScriptAskerEndTest : public ::testing::TestWithParam<AskerEndCase> {};

TEST_P(ProxyScriptAskerEndTest, TheEvaluatorEndsWithTheProgramThatAsked) {
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
    const platform::UniqueFd childInput(toChild[0]);
    platform::UniqueFd input(toChild[1]);
    ASSERT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
    const platform::UniqueFd output(fromChild[0]), childOutput(fromChild[1]);
    posix_spawn_file_actions_t actions;
    ASSERT_EQ(::posix_spawn_file_actions_init(&actions), 0);
    const platform::ScopeExit dropActions([&actions] { ::posix_spawn_file_actions_destroy(&actions); });
    ASSERT_EQ(::posix_spawn_file_actions_adddup2(&actions, childInput.get(), STDIN_FILENO), 0);
    ASSERT_EQ(::posix_spawn_file_actions_adddup2(&actions, childOutput.get(), STDOUT_FILENO), 0);
    const bool exits = GetParam().end == AskerEnd::Exits;
    char* argv[] = {const_cast<char*>(TVAPP_PROXY_SCRIPT_CHILD), const_cast<char*>(exits ? "exit" : "wait"), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, TVAPP_PROXY_SCRIPT_CHILD, &actions, nullptr, argv, environ), 0);
    const platform::ScopeExit reapChild([child] {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    });

    // The child says which process evaluates once the script has run a while.
    std::string line;
    pollfd p{output.get(), POLLIN, 0};
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, static_cast<int>(kAnswerWaitSeconds * 1000)) == 1) {
        char chunk[64];
        const ssize_t n = ::read(output.get(), chunk, sizeof chunk);
        if (n <= 0) break;
        line.append(chunk, static_cast<size_t>(n));
    }
    ASSERT_NE(line.find('\n'), std::string::npos) << "the child did not name its evaluator: " << line;
    const platform::UniqueFd evaluator = processHandle(std::stoi(line));
    ASSERT_TRUE(evaluator.valid());
    // A runaway evaluator is ended whatever the verdict.
    const platform::ScopeExit endEvaluator([&evaluator] { signalProcess(evaluator, SIGKILL); });

    if (exits) {
        input = platform::UniqueFd();  // the end of its input: it exits
    } else {
        ::kill(child, SIGKILL);
    }
    EXPECT_TRUE(endsWithin(evaluator, kAnswerWaitSeconds)) << "the evaluator outlived the program that asked";
}

INSTANTIATE_TEST_SUITE_P(Ends, ProxyScriptAskerEndTest,
                         ::testing::Values(AskerEndCase{"AskerExits", AskerEnd::Exits},
                                           AskerEndCase{"AskerIsKilled", AskerEnd::IsKilled}),
                         [](const auto& info) { return std::string(info.param.name); });

// The channel reads the deadline without waiting for the evaluator that a blocking evaluation
// on another thread holds until its own deadline.
TEST_F(ProxyScriptChannelTest, AskingDoesNotWaitForABlockingEvaluationElsewhere) {
    ProxyScriptEvaluator::shared().setDeadlineSeconds(kAnswerSeconds);
    struct Blocking {
        std::atomic<bool> done{false};
        std::optional<std::string> answer;
    };
    auto blocking = std::make_shared<Blocking>();
    tvapp::test::Worker worker([blocking] {
        blocking->answer = ProxyScriptEvaluator::shared().evaluate("function FindProxyForURL(u, h) { for (;;) {} }",
                                                                   tvapp::test::url("http://loop.example/"));
        blocking->done = true;
    });
    // Once its evaluator runs, the blocking evaluation holds the evaluator until it ends.
    pid_t evaluator = 0;
    ASSERT_TRUE(tvapp::test::pumpUntil([&] {
        evaluator = ProxyScriptEvaluator::shared().evaluatorPidForTesting();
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

// Bytes this process has read so far through read(2) and its kin: files and pipes (a socket read
// with recv is not counted).
uint64_t bytesReadSoFar() {
    std::ifstream in("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (in >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// A loopback server whose reply never ends: a head without a length, then a script and
// comment lines after it until the client goes away. Counts the bytes it wrote.
class EndlessReplyServer {
public:
    EndlessReplyServer() {
        listener_ = platform::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_.get(), 4) != 0 ||
            ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~EndlessReplyServer() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }
    EndlessReplyServer(const EndlessReplyServer&) = delete;
    EndlessReplyServer& operator=(const EndlessReplyServer&) = delete;
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/endless.pac"; }
    uint64_t written() const { return written_; }

private:
    // Waits for the events until the server stops; false then.
    bool waitFor(int fd, short events) const {
        pollfd p{fd, events, 0};
        while (!stopping_)
            if (::poll(&p, 1, 50) == 1) return true;
        return false;
    }
    void serve() {
        while (waitFor(listener_.get(), POLLIN)) {
            const platform::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (connection.valid()) answer(connection.get());
        }
    }
    void answer(int fd) {
        std::string request;
        char chunk[4096];
        while (request.find("\r\n\r\n") == std::string::npos && waitFor(fd, POLLIN)) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            request.append(chunk, static_cast<size_t>(n));
        }
        std::string out =
            "HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n\r\n"
            "function FindProxyForURL(u, h) { return 'DIRECT'; }\n";
        const std::string comments = [] {
            std::string text;
            while (text.size() < 65536) text += "// never the end of the script\n";
            return text;
        }();
        for (size_t at = 0; waitFor(fd, POLLOUT);) {
            const ssize_t n = ::send(fd, out.data() + at, out.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return;
            written_ += static_cast<uint64_t>(n);
            at += static_cast<size_t>(n);
            if (at == out.size()) {
                out = comments;
                at = 0;
            }
        }
    }

    platform::UniqueFd listener_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> written_{0};
    std::thread thread_;
};

// Feeds a FIFO that never ends: `total` bytes of a script and comments, then nothing, the
// writing end held open (the reader sees no end) until the feeder goes.
class EndlessFileFeeder {
public:
    EndlessFileFeeder(const std::string& path, uint64_t total) {
        if (::mkfifo(path.c_str(), 0600) != 0) return;
        fifo_ = platform::UniqueFd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        if (fifo_.valid()) thread_ = std::thread([this, total] { feed(total); });
    }
    ~EndlessFileFeeder() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }
    EndlessFileFeeder(const EndlessFileFeeder&) = delete;
    EndlessFileFeeder& operator=(const EndlessFileFeeder&) = delete;
    bool ready() const { return fifo_.valid(); }

private:
    void feed(uint64_t total) {
        std::string chunk = "function FindProxyForURL(u, h) { return 'DIRECT'; }\n";
        while (chunk.size() < 65536) chunk += "// never the end of the script\n";
        for (uint64_t fed = 0; fed < total && !stopping_;) {
            pollfd p{fifo_.get(), POLLOUT, 0};
            if (::poll(&p, 1, 50) != 1) continue;
            const ssize_t n = ::write(fifo_.get(), chunk.data(), std::min<uint64_t>(chunk.size(), total - fed));
            if (n > 0) fed += static_cast<uint64_t>(n);
        }
    }

    platform::UniqueFd fifo_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A script longer than the evaluator takes is refused as soon as that is known, never read
// whole first (a file's size, the bytes read so far, a reply's declared length or what came of
// it), and the request goes direct.
enum class Oversized { SparseFile, EndlessFile, DeclaredLength, EndlessReply };
struct OversizedCase {
    const char* name;
    Oversized kind;
};
void PrintTo(const OversizedCase& c, std::ostream* os) { *os << c.name; }

class ProxyScriptOversizedTest : public FreshProxyScripts, public ::testing::WithParamInterface<OversizedCase> {};

TEST_P(ProxyScriptOversizedTest, AScriptPastTheBoundIsRefusedBeforeItIsReadWhole) {
    constexpr uint64_t kBound = ProxyScriptEvaluator::kMaxScriptBytes;
    const OversizedCase& c = GetParam();
    ProxyScriptEvaluator::shared().setDeadlineSeconds(kAnswerSeconds);
    tvapp::test::ProxyServers servers;
    const std::string script =
        "function FindProxyForURL(u, h) { return 'PROXY 127.0.0.1:" + std::to_string(servers.httpProxy.port()) + "'; }";
    const std::string path = tvapp::test::makeTempDir("pac") + "/proxy.pac";
    HttpTestServer scripts;
    std::optional<EndlessReplyServer> endlessReply;
    std::optional<EndlessFileFeeder> endlessFile;
    uint64_t mostRead = 1 << 20;  // of files: a little besides the script
    switch (c.kind) {
        case Oversized::SparseFile: {
            ASSERT_TRUE(platform::FileUtil::writeFileAtomically(path, script));
            ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kBound + 1)), 0);  // one byte too many
            useScriptAt("file://" + path);
            break;
        }
        case Oversized::EndlessFile:
            endlessFile.emplace(path, 2 * kBound);
            ASSERT_TRUE(endlessFile->ready());
            mostRead += kBound;
            useScriptAt("file://" + path);
            break;
        case Oversized::DeclaredLength: {
            // A length no script has, and a body that takes longer than the test waits.
            TestResponse huge = TestResponse::text(script + std::string(1000, ' '));
            huge.contentLength = uint64_t(1) << 40;
            huge.fault = TestResponse::Fault::SlowDrip;
            huge.dripBytes = 1;
            huge.dripDelayMs = 1000;
            scripts.route("/huge.pac", huge);
            useScriptAt(scripts.url("/huge.pac"));
            break;
        }
        case Oversized::EndlessReply:
            endlessReply.emplace();
            useScriptAt(endlessReply->url());
            break;
    }
    const uint64_t readBefore = bytesReadSoFar();
    auto r = HttpRequest::requestWithURL(tvapp::test::url(servers.origin.url("/x")));
    r->setTimeOutSeconds(kAnswerSeconds);
    const platform::ScopeExit cancel([r] { r->clearDelegatesAndCancel(); });
    ASSERT_TRUE(tvapp::test::run(r, kAnswerWaitSeconds));
    EXPECT_EQ(r->responseString(), "origin");
    EXPECT_EQ(servers.httpProxy.requestCount(), 0u);
    EXPECT_LE(bytesReadSoFar() - readBefore, mostRead);
    // Past the bound by no more than what the sockets hold between the server and the client.
    if (endlessReply) EXPECT_LT(endlessReply->written(), 5 * kBound / 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProxyScriptOversizedTest,
                         ::testing::Values(OversizedCase{"SparseFile", Oversized::SparseFile},
                                           OversizedCase{"EndlessFile", Oversized::EndlessFile},
                                           OversizedCase{"DeclaredLength", Oversized::DeclaredLength},
                                           OversizedCase{"EndlessReply", Oversized::EndlessReply}),
                         [](const auto& info) { return std::string(info.param.name); });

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

// Synchronous requests on many threads, asked while the shared evaluator starts (held past
// their deadline): each question's deadline counts from the evaluator's greeting, not only the
// first one's, so none goes direct past the proxy the script names.
TEST_F(ProxyScriptSynchronous, RequestsAskedWhileTheEvaluatorStartsAllGoThroughTheProxy) {
    constexpr int kRequests = 16;
    constexpr double kDeadlineSeconds = 4;
    HeldEvaluatorProgram held;
    ASSERT_TRUE(held.ready());
    ProxyScriptEvaluator::setEvaluatorProgramForTesting(held.path());
    ProxyScriptEvaluator::shared().setDeadlineSeconds(kDeadlineSeconds);
    tvapp::test::ProxyServers servers;
    const std::string path = tvapp::test::makeTempDir("pac") + "/proxy.pac";
    ASSERT_TRUE(platform::FileUtil::writeFileAtomically(
        path, "function FindProxyForURL(u, h) { return 'PROXY 127.0.0.1:" + std::to_string(servers.httpProxy.port()) +
                  "'; }"));
    useScriptAt("file://" + path);
    const std::string target = servers.origin.url("/x");
    auto bodies = std::make_shared<tvapp::test::CallLog>();
    std::vector<std::unique_ptr<tvapp::test::Worker>> requests;
    requests.reserve(kRequests);
    for (int i = 0; i < kRequests; ++i) {
        requests.push_back(std::make_unique<tvapp::test::Worker>([bodies, target] {
            auto r = HttpRequest::requestWithURL(tvapp::test::url(target));
            r->setTimeOutSeconds(kAnswerSeconds);
            r->startSynchronous();
            bodies->add(r->error() ? r->error()->localizedDescription() : r->responseString().value_or(""));
        }));
    }
    // The start held past every question's deadline.
    static_cast<void>(
        tvapp::test::pumpUntil([&] { return bodies->entries().size() == kRequests; }, kDeadlineSeconds + 1));
    held.letGo();
    for (auto& request : requests) ASSERT_TRUE(request->joinWithin(kAnswerWaitSeconds));
    EXPECT_EQ(bodies->count("via proxy " + target), static_cast<size_t>(kRequests))
        << ::testing::PrintToString(bodies->entries());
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
// for meanwhile, the text was kept a minute, or the clock went back (its age is unknown). Each
// case reads the script, changes it at the same address, and asks again.
enum class Change { Nothing, SettingsReplaced, AnotherAddressAsked, ClockMoved };
struct KeptTextCase {
    const char* name;
    Change change;
    const char* answer;  // the later request's
    size_t scriptReads;
    double clockMovedSeconds = 0;  // ClockMoved: forward, or back when negative
};
void PrintTo(const KeptTextCase& c, std::ostream* os) { *os << c.name; }

class ProxyScriptKeptTextTest : public FreshProxyScripts, public ::testing::WithParamInterface<KeptTextCase> {};

TEST_P(ProxyScriptKeptTextTest, AChangedScriptIsReadAgainOnceItMayHaveChanged) {
    const KeptTextCase& c = GetParam();
    std::optional<tvapp::test::VirtualClock> clock;
    if (c.change == Change::ClockMoved) clock.emplace();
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
        case Change::ClockMoved:
            if (c.clockMovedSeconds >= 0) {
                clock->advance(c.clockMovedSeconds);
            } else {
                platform::Clock::setVirtual(clock->now() + c.clockMovedSeconds);
            }
            break;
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
                      KeptTextCase{"KeptFiftyNineSeconds", Change::ClockMoved, "via A", 1, 59},
                      KeptTextCase{"KeptSixtyOneSeconds", Change::ClockMoved, "via B", 2, 61},
                      KeptTextCase{"KeptAnHour", Change::ClockMoved, "via B", 2, 3600},
                      KeptTextCase{"ClockSetBack", Change::ClockMoved, "via B", 2, -10}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
