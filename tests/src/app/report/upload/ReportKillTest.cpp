// The upload engine alone in a child process, killed with SIGKILL at each boundary of a report's
// road (a block stored with its reply held, mid-body, the whole file stored, the form accepted
// with its reply held); each fresh child resumes from the waiting row at start-up. The backend
// must end with the file byte for byte and exactly one record. And two engines on one data
// folder, each in its own process: the second admits nothing and sends nothing, and takes over
// once the first has gone.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/foundation/Log.h"
#include "src/app/report/upload/ReportUploader.h"
#include "tests/src/app/report/ReportFixture.h"

extern char** environ;

namespace app::report::test {
namespace {

using platform::Value;

constexpr double kStepSeconds = 30;

// Polls `cond` every 20 ms of real time; false after `seconds`.
bool pollUntil(const std::function<bool()>& cond, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return cond();
}

// One run of the engine in its own process on the test's store.
class EngineChild {
public:
    EngineChild(const std::string& dataDir, const std::string& apiBase) {
        std::vector<std::string> env = {"TVAPP_DATA_DIR=" + dataDir,
                                        "TVAPP_RESOURCES_DIR=" + tvapp::test::sourceDir() + "/resources",
                                        "TVAPP_API_BASE_URL=" + apiBase};
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("TVAPP_DATA_DIR=", 0) && entry.rfind("TVAPP_RESOURCES_DIR=", 0) &&
                entry.rfind("TVAPP_API_BASE_URL=", 0))
                env.push_back(entry);
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = TVAPP_REPORT_UPLOAD_CHILD;
        char* argv[] = {program.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
    }
    ~EngineChild() { kill(); }
    bool started() const { return pid_ > 0; }

    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // The exit status, or -1 when it has not ended within the time.
    int waitForExit(double seconds) {
        int status = 0;
        if (!pollUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, seconds)) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
};

class ReportKillTest : public ReportFixture {
protected:
    long long heldBytes(const std::string& fid) { return backendState()["files"][fid]["size"].longLongValue(); }
    size_t recordsWith(const std::string& content) {
        size_t n = 0;
        const platform::ArrayRef records = backendState()["records"].array();
        for (const Value& r : *records) n += r["content"].str() == content;
        return n;
    }
    // Starts a child, waits for `reached`, kills it.
    void killWhen(const char* step, const std::function<bool()>& reached) {
        EngineChild child(rootPath(), backend().apiBase());
        ASSERT_TRUE(child.started()) << step;
        EXPECT_TRUE(pollUntil(reached, kStepSeconds)) << "the child never reached: " << step;
        child.kill();
    }
};

TEST_F(ReportKillTest, FreshChildrenResumeAfterEveryKillAndTheBackendEndsWhole) {
    const std::string path = makeFile("killed.jpg", 700000);
    auto record = storeReport("killed at every boundary", {path});
    const std::string fid = *record->files[0]->fileId();
    const std::string fidPlan = "route=block&fid=" + fid;
    const int duplicatesBefore = backendState()["duplicates"].intValue();

    // Block 1 stored, its reply held (requests of the fid: 1 probe, 2 block).
    plan(fidPlan + "&nth=2&fault=hold");
    killWhen("block 1 stored", [&] { return heldBytes(fid) == 307200; });
    // Mid-body of block 2: 100,000 bytes arrived when the sender died (3 probe, 4 block).
    plan(fidPlan + "&nth=4&fault=holdpartial&k=100000");
    killWhen("mid-body", [&] { return heldBytes(fid) == 407200; });
    // The rest stored, its reply held (5 probe, 6 the last block of 292,800 bytes).
    plan(fidPlan + "&nth=6&fault=hold");
    killWhen("whole file stored", [&] { return heldBytes(fid) == 700000; });
    // The form accepted, its reply held.
    plan("route=form&nth=1&fault=hold");
    killWhen("form accepted", [&] { return recordsWith("killed at every boundary") == 1; });

    // The last child finds the file whole, posts the same form again and completes the row.
    EngineChild last(rootPath(), backend().apiBase());
    ASSERT_TRUE(last.started());
    EXPECT_EQ(last.waitForExit(kStepSeconds), 0);

    Value held = backendState()["files"][fid];
    EXPECT_EQ(held["size"].longLongValue(), 700000);
    EXPECT_EQ(held["md5"].str(), fileMd5(path));
    EXPECT_EQ(recordsWith("killed at every boundary"), 1u);
    EXPECT_EQ(backendState()["duplicates"].intValue() - duplicatesBefore, 1);
    auto stored = row(record->tabId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->qid, kReportQueueComplete);
    EXPECT_FALSE(stored->data["sid"].str().empty());
    // Every block went out from an offset the backend had just given: block 1, block 2 (cut off
    // after 100,000 bytes) and the rest from 407,200; nothing went out twice.
    long long sent = 0;
    const platform::ArrayRef log = backend().requests();
    for (const Value& r : *log)
        if (r["path"].str().find("/block.php") != std::string::npos) sent += r["bodyBytes"].longLongValue();
    EXPECT_EQ(sent, 307200 + 307200 + 292800);
}

// Two engines on one data folder. The child holds the folder, its first block stored with the
// reply held; this process's engine is the second: it admits nothing and sends nothing, says
// so once, and takes the row over when the child is gone. The backend ends with one record and
// the file whole, never restarted under another fid.
TEST_F(ReportKillTest, ASecondEngineOnTheFolderLeavesTheUploadsToTheFirst) {
    const std::string path = makeFile("two engines.jpg", 700000);
    auto record = storeReport("two engines", {path});
    const std::string fid = *record->files[0]->fileId();
    plan("route=block&fid=" + fid + "&nth=2&fault=hold");
    EngineChild first(rootPath(), backend().apiBase());
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(pollUntil([&] { return heldBytes(fid) == 307200; }, kStepSeconds));

    const size_t requestsBefore = backend().requests()->count();
    platform::LogCapture log;
    auto second = ReportUploader::create();
    EXPECT_EQ(second->admitWaitingRows(), 0u);
    second->addQueue(ReportQueue::getReportRecordsByQueue(kReportQueueUpload).at(0));
    EXPECT_TRUE(second->records().empty());
    EXPECT_TRUE(second->threads().empty());
    tvapp::test::pumpUntil([] { return false; }, 0.5);
    EXPECT_EQ(backend().requests()->count(), requestsBefore);
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("left to it") != std::string::npos; }),
              1)
        << log.joined();

    first.kill();
    EXPECT_EQ(second->admitWaitingRows(), 1u);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return second->records().empty(); }, kStepSeconds));
    auto stored = row(record->tabId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->qid, kReportQueueComplete);
    EXPECT_EQ(stored->data["files"][0]["fileId"].str(), fid) << "the file was never restarted";
    Value held = backendState()["files"][fid];
    EXPECT_EQ(held["size"].longLongValue(), 700000);
    EXPECT_EQ(held["md5"].str(), fileMd5(path));
    EXPECT_EQ(recordsWith("two engines"), 1u);
}

// This process's engine holds the folder; an engine started after it in another process admits
// nothing and sends nothing, and the report is delivered once by the first.
TEST_F(ReportKillTest, AnEngineStartedSecondSendsNothing) {
    auto done = storeReport("first engine", {});
    auto engine = ReportUploader::create();
    EXPECT_EQ(engine->admitWaitingRows(), 1u);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return engine->records().empty(); }, kStepSeconds));

    const std::string path = makeFile("second engine.jpg", 400000);
    auto record = storeReport("second engine", {path});
    const size_t requestsBefore = backend().requests()->count();
    EngineChild child(rootPath(), backend().apiBase());
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.waitForExit(kStepSeconds), 1) << "it leaves the waiting row";
    EXPECT_EQ(backend().requests()->count(), requestsBefore);

    EXPECT_EQ(engine->admitWaitingRows(), 1u);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return engine->records().empty(); }, kStepSeconds));
    EXPECT_EQ(row(record->tabId)->qid, kReportQueueComplete);
    Value held = backendState()["files"][*record->files[0]->fileId()];
    EXPECT_EQ(held["size"].longLongValue(), 400000);
    EXPECT_EQ(held["md5"].str(), fileMd5(path));
    EXPECT_EQ(recordsWith("second engine"), 1u);
    EXPECT_EQ(row(done->tabId)->qid, kReportQueueComplete);
}

}  // namespace
}  // namespace app::report::test
