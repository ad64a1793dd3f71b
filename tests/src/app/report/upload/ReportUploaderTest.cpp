// The upload engine against the fixture backend over loopback, on the virtual clock: the exact
// requests of a clean upload, admission, a table of faults each checked on the bytes and
// records the backend ends with, the row, and the log, the form's replies, the waits between
// failures, and one request at a time per record.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/foundation/Log.h"
#include "platform/network/Url.h"
#include "src/app/core/BQueue.h"
#include "src/app/core/BUser.h"
#include "src/app/report/upload/ReportUploader.h"
#include "tests/src/app/report/ReportFixture.h"
#include "tests/support/VirtualClock.h"

namespace app::report::test {
namespace {

using platform::Value;

// The logged-in user's key: the form test expects it as the form's ukey, and the fault cases check
// that no captured log line contains it.
constexpr const char* kSecretKey = "k-secret-4711";

// Records what the uploader tells its delegate.
class Listener : public ReportUploadDelegate {
public:
    // Appends every reported value under the record's tabId in call order, so a test can check the
    // whole sequence and not just the last value.
    void uploaderUpdateProgress(ReportUploader&, ReportRecord& record, float progress) override {
        progress_[record.tabId].push_back(progress);
    }
    // Keeps the order in which records finished, and how many threads the uploader held at that
    // moment; the admission test reads the first entry to see what a finish started.
    void uploaderDidUpload(ReportUploader& uploader, ReportRecord& record) override {
        done.push_back(record.tabId);
        threadsAtDone.push_back(uploader.threads().size());
    }
    // Returns a copy; indexing the map adds an empty list for a tabId never reported, so a record
    // without progress yields an empty vector.
    std::vector<float> progress(int tabId) { return progress_[tabId]; }
    std::vector<int> done;
    std::vector<size_t> threadsAtDone;  // threads running when each record was reported done

private:
    std::map<int, std::vector<float>> progress_;
};

// Each test gets a virtual clock, its own uploader from create() with the listener as delegate, a
// logged-in poster, and a baseline of the backend's duplicate count.
class ReportUploaderTest : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        clock_ = std::make_unique<tvapp::test::VirtualClock>();
        uploader_ = ReportUploader::create();
        listener_ = std::make_shared<Listener>();
        uploader_->setDelegate(listener_);
        // The rows stored from here on carry this poster; the form test expects uid 77 and
        // username "reporter".
        auto user = core::BUser::create();
        user->uid = "77";
        user->username = "reporter";
        user->ukey = platform::Secret(kSecretKey);
        ASSERT_TRUE(core::BUser::login(user));
        // Taken after setup, so newDuplicates() counts only the re-posts this test causes.
        duplicatesBefore_ = backendState()["duplicates"].intValue();
    }
    // The engine goes first, then pending loop work runs while the virtual clock still exists, and
    // only then is the clock dropped.
    void TearDown() override {
        uploader_.reset();
        tvapp::test::pumpPending();
        clock_.reset();
        ReportFixture::TearDown();
    }

    // Runs the loop, and moves the virtual clock over each wait, until `done`: waits are
    // skipped exactly (a request in flight never sees time jump past its time-out), and a
    // request that has not answered after a few real seconds is let time out.
    bool drive(const std::function<bool()>& done, int maxWaits = 40) {
        // Up to maxWaits + 1 rounds; each round either jumps the clock to the earliest retry or
        // pushes a hung request past its time-out.
        for (int i = 0; i <= maxWaits; ++i) {
            // With no records left, no wait can be skipped, so the loop only runs in real time for
            // up to a second.
            if (uploader_->records().empty()) return tvapp::test::pumpUntil(done, 1);  // nothing left to move
            // True only when there is at least one thread and every thread is waiting to retry;
            // with no threads there is nothing to jump to.
            auto waiting = [&] {
                if (uploader_->threads().empty()) return false;
                for (const auto& t : uploader_->threads())
                    if (!t->isWaitingToRetry()) return false;
                return true;
            };
            // Up to four real seconds for the condition or for every thread to be waiting;
            // returning needs `done`, not just a wait.
            if (tvapp::test::pumpUntil([&] { return done() || waiting(); }, 4) && done()) return true;
            if (waiting()) {
                // The smallest retry delay, so the earliest waiter wakes exactly and no other wait
                // is passed over; delays of 5 and 10 advance the clock by 5.
                double next = 1e9;
                for (const auto& t : uploader_->threads()) next = std::min(next, t->retryDelay());
                clock_->advance(next);
            } else {
                // Nothing is waiting and `done` is still false after four real seconds, so a
                // request is taken to be stuck in flight, such as a held reply.
                clock_->advance(10.5);  // past the request time-out
            }
        }
        // The rounds ran out; the result is whatever `done` says now.
        return done();
    }

    // False both for a row still in another queue and for a row that no longer exists.
    bool uploaded(int tabId) {
        auto r = row(tabId);
        return r && r->qid == kReportQueueComplete;
    }

    // The backend's one record, checked against the local files by fid.
    void expectBackendHoldsWhole(const ReportRecord& record, const std::string& content) {
        // One snapshot of the backend serves every check below, so the record and the files are
        // compared at the same moment.
        Value state = backendState();
        int matching = 0;
        Value found;
        const platform::ArrayRef records = state["records"].array();
        ASSERT_TRUE(records);
        for (const Value& r : *records)
            if (r["content"].str() == content) ++matching, found = r;
        // An ASSERT here ends only this helper; the failure message prints all the backend's
        // records.
        ASSERT_EQ(matching, 1) << Value(state["records"]).description();
        auto stored = row(record.tabId);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->qid, kReportQueueComplete);
        // The kept sid must equal the text form of the id of the backend's single matching record.
        EXPECT_EQ(stored->data["sid"].str(), found["id"].description());
        const platform::ArrayRef files = stored->data["files"].array();
        ASSERT_TRUE(files);
        for (const Value& f : *files) {
            // The file's type decides which field of the backend record names its fid: "video" for
            // a video, "pic" for anything else.
            const std::string key = f["type"].intValue() == kReportFileVideo ? "video" : "pic";
            const std::string fid = found[key].str();
            EXPECT_EQ(fid, f["fileId"].str());
            Value held = state["files"][fid];
            // Size and MD5 of the stored bytes are compared with the row's size and with the local
            // file, so a missing, repeated or shifted block shows up here.
            EXPECT_EQ(held["size"].longLongValue(), f["size"].longLongValue()) << fid;
            EXPECT_EQ(held["md5"].str(), fileMd5(f["filePath"].str())) << fid;
        }
    }

    // Backend requests whose path ends with `suffix`, in the order the backend logged them.
    std::vector<Value> requestsTo(const std::string& suffix) {
        std::vector<Value> out;
        const platform::ArrayRef log = backend().requests();
        for (const Value& r : *log) {
            const std::string path = r["path"].str();
            // The length check comes first, so a path shorter than the suffix is skipped before
            // any offset is computed.
            if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(r);
        }
        return out;
    }

    // Forms the backend recognised as re-posts during this test.
    int newDuplicates() { return backendState()["duplicates"].intValue() - duplicatesBefore_; }

    // The backend's duplicate count as it stood at the end of SetUp.
    int duplicatesBefore_ = 0;
    std::unique_ptr<tvapp::test::VirtualClock> clock_;
    // Replaced in the rejected-records test; drive() always steers whatever uploader this holds.
    ReportUploaderRef uploader_;
    std::shared_ptr<Listener> listener_;
};

TEST_F(ReportUploaderTest, PhotoGoesOutInBlocksFromTheBackendsOffsetsThenTheForm) {
    // 700,000 bytes in blocks of 307,200: 307,200 + 307,200 + 85,600 = 700,000.
    auto record = storeReport("seven hundred thousand", {makeFile("photo.jpg", 700000)});
    uploader_->addQueue(record);
    ASSERT_TRUE(drive([&] { return uploaded(record->tabId); }));

    auto blocks = requestsTo("/block.php");
    ASSERT_EQ(blocks.size(), 4u);
    // The first request is a probe that carries no body; each following block starts from the
    // offset the backend returned.
    const long long expected[] = {0, 307200, 307200, 85600};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(blocks[i]["bodyBytes"].longLongValue(), expected[i]) << i;
    EXPECT_EQ(blocks[0]["method"].str(), "GET");
    EXPECT_EQ(blocks[1]["method"].str(), "POST");
    auto forms = requestsTo("/mod/ugc/");
    ASSERT_EQ(forms.size(), 1u);
    // Four block requests plus one form, and nothing else.
    EXPECT_EQ(backend().requests()->count(), 5u);

    auto progress = listener_->progress(record->tabId);
    ASSERT_EQ(progress.size(), 4u);
    // Progress is reported once per answered request: 0 after the probe, then 307,200 / 700,000 ≈
    // 0.4389, then 614,400 / 700,000 ≈ 0.8777, then 1.
    EXPECT_FLOAT_EQ(progress[0], 0.0f);
    EXPECT_NEAR(progress[1], 0.4389, 1e-4);
    EXPECT_NEAR(progress[2], 0.8777, 1e-4);
    EXPECT_FLOAT_EQ(progress[3], 1.0f);
    EXPECT_EQ(listener_->done, std::vector<int>{record->tabId});
    expectBackendHoldsWhole(*record, "seven hundred thousand");
    EXPECT_TRUE(uploader_->threads().empty());
    EXPECT_TRUE(uploader_->records().empty());
}

TEST_F(ReportUploaderTest, FormCarriesTheRecordAndBothFileIds) {
    auto record = storeReport("photo and video", {makeFile("thumb.jpg", 1000)}, {makeFile("movie.mp4", 5000)});
    // The address is changed after storing and written back to the waiting row, so the form must
    // carry the row's current text, non-ASCII included.
    record->addr = "长安街1号";
    ASSERT_TRUE(ReportQueue::updateWaitingData(*record));
    uploader_->addQueue(record);
    ASSERT_TRUE(drive([&] { return uploaded(record->tabId); }));
    auto forms = requestsTo("/mod/ugc/");
    ASSERT_EQ(forms.size(), 1u);
    Value form = forms[0]["form"];
    // The first file, the photo, fills "pic"; the second, the video, fills "video".
    EXPECT_EQ(form["pic"].str(), *record->files[0]->fileId());
    EXPECT_EQ(form["video"].str(), *record->files[1]->fileId());
    EXPECT_EQ(form["uid"].str(), "77");
    EXPECT_EQ(form["username"].str(), "reporter");
    EXPECT_EQ(form["ukey"].str(), kSecretKey);
    EXPECT_EQ(form["type"].str(), "2");
    EXPECT_EQ(form["lat"].str(), "39.9");
    EXPECT_EQ(form["pubdate"].str(), "2026-01-01 00:00:00 +0000");
    EXPECT_EQ(form["addr"].str(), "长安街1号");
    // Progress after the photo: its share of both files.
    auto progress = listener_->progress(record->tabId);
    // After the 1,000-byte photo of a 6,000-byte total, progress is exactly the float 1000 / 6000
    // ≈ 0.1667.
    EXPECT_NE(std::find(progress.begin(), progress.end(), 1000.0f / 6000.0f), progress.end());
    expectBackendHoldsWhole(*record, "photo and video");
}

TEST_F(ReportUploaderTest, RecordsWithoutFilesOrWithEmptyFilesSendOnlyTheForm) {
    auto bare = storeReport("no files", {});
    auto empty = storeReport("zero bytes", {makeFile("empty.jpg", 0)});
    uploader_->addQueue(bare);
    uploader_->addQueue(empty);
    ASSERT_TRUE(drive([&] { return uploaded(bare->tabId) && uploaded(empty->tabId); }));
    // Neither record causes any block request, not even a probe for the zero-byte file.
    EXPECT_TRUE(requestsTo("/block.php").empty());
    EXPECT_EQ(requestsTo("/mod/ugc/").size(), 2u);
    // A file of zero bytes out of a total of zero is all sent; a record without files reports
    // no progress at all.
    EXPECT_EQ(listener_->progress(empty->tabId), std::vector<float>{1.0f});
    EXPECT_TRUE(listener_->progress(bare->tabId).empty());
}

// The uploader runs at most two threads, and the others wait in records(); this test checks which
// rows get admitted and what a finish starts.
TEST_F(ReportUploaderTest, AdmissionLimitsThreadsAndStartsEveryWaitingRecordOnAFinish) {
    // Forms held unanswered keep the first two threads busy.
    plan("route=form&nth=1&count=2&fault=hold");
    std::vector<ReportRecordRef> records;
    for (int i = 0; i < 4; ++i) records.push_back(storeReport("admit " + std::to_string(i), {}));
    uploader_->addQueue(records[0]);
    uploader_->addQueue(records[1]);
    uploader_->addQueue(records[2]);
    // Real-time pumping only; the clock stands still, so the held forms do not time out yet.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return requestsTo("/mod/ugc/").size() == 2; }, 10));
    EXPECT_EQ(uploader_->threads().size(), 2u);
    EXPECT_EQ(uploader_->records().size(), 3u);

    // The same row read again, and an uploaded record, are not admitted.
    auto again = ReportQueue::getReportRecordsByQueue(kReportQueueUpload);
    // The waiting rows read again include the three already admitted; none of them is added twice.
    for (const auto& r : again) uploader_->addQueue(r);
    // A record flagged as uploaded, with a tabId that no stored row has, must be refused.
    auto done = ReportRecord::create();
    done->tabId = 999;
    done->isUploaded = true;
    uploader_->addQueue(done);
    EXPECT_EQ(uploader_->records().size(), 4u);  // only the fourth row is new
    EXPECT_EQ(uploader_->threads().size(), 2u);
    // The queue's concurrency limit of 2 is why the fourth record waits without a thread.
    EXPECT_EQ(uploader_->queue()->maxConcurrentOperationCount(), 2);

    ASSERT_TRUE(drive([&] {
        for (const auto& r : records)
            if (!uploaded(r->tabId)) return false;
        return true;
    }));
    EXPECT_EQ(listener_->done.size(), 4u);
    // The first finish started both waiting records at once, beside the one still running.
    ASSERT_FALSE(listener_->threadsAtDone.empty());
    EXPECT_EQ(listener_->threadsAtDone[0], 3u);
    // The two held forms were stored before their replies were lost: posted again, recognised.
    EXPECT_EQ(newDuplicates(), 2);
}

// One fault case for the second block; `name` is both the test's name and the file's name.
struct BlockFault {
    const char* name;
    std::string plan;  // fault query for block 2 (the third request of the file's fid)
};
// Lets gtest print a case as its name.
void PrintTo(const BlockFault& c, std::ostream* os) { *os << c.name; }

class ReportFaultTest : public ReportUploaderTest, public ::testing::WithParamInterface<BlockFault> {};

// Whatever happens to block 2, the upload must end with one record, the file whole, no re-posted
// form, a bounded log and no key in it.
TEST_P(ReportFaultTest, EndsWithTheWholeFileAndOneRecord) {
    const std::string content = std::string("fault ") + GetParam().name;
    const std::string path = makeFile(std::string(GetParam().name) + ".jpg", 700000);
    auto record = storeReport(content, {path});
    std::string query = GetParam().plan;
    // The offset-past-size case writes its offset as the placeholder "SIZE+1000", whose nine
    // characters become 700,000 + 1,000 = 701,000 for this file.
    const size_t at = query.find("SIZE+1000");
    if (at != std::string::npos) query.replace(at, 9, "701000");
    // Scoped to this file's fid, so the nth count refers to that file's requests: 1 probe, 2 block
    // 1, 3 block 2.
    plan("route=block&fid=" + *record->files[0]->fileId() + "&" + query);

    platform::LogCapture log;
    uploader_->addQueue(record);
    ASSERT_TRUE(drive([&] { return uploaded(record->tabId); })) << log.joined();
    expectBackendHoldsWhole(*record, content);
    EXPECT_EQ(newDuplicates(), 0);
    // Fewer than 400 lines even when twenty failures in a row are logged.
    EXPECT_LT(log.lines().size(), 400u);
    EXPECT_FALSE(log.contains(kSecretKey));
}

// Each case names its fault for the third request of the fid; the offset cases reply with a chosen
// offset body, and html_500_twenty_times repeats the 500 twenty times.
INSTANTIATE_TEST_SUITE_P(
    Faults, ReportFaultTest,
    ::testing::Values(BlockFault{"drop_partial_lost", "nth=3&fault=drop&k=1000"},
                      BlockFault{"drop_partial_kept", "nth=3&fault=drop&k=1000&keep=1"},
                      BlockFault{"stored_then_closed", "nth=3&fault=storeclose"},
                      BlockFault{"reset", "nth=3&fault=reset"}, BlockFault{"html_500", "nth=3&fault=500"},
                      BlockFault{"slow", "nth=3&fault=slow"}, BlockFault{"duplicate_append", "nth=3&fault=dup"},
                      BlockFault{"reply_held", "nth=3&fault=hold"},
                      BlockFault{"html_500_twenty_times", "nth=3&count=20&fault=500"},
                      BlockFault{"offset_past_size", "nth=3&fault=reply&body=%7B%22offset%22:SIZE+1000%7D"},
                      BlockFault{"offset_negative", "nth=3&fault=reply&body=%7B%22offset%22:-1%7D"},
                      BlockFault{"offset_2_32", "nth=3&fault=reply&body=%7B%22offset%22:4294967296%7D"},
                      BlockFault{"offset_text", "nth=3&fault=reply&body=%7B%22offset%22:%22abc%22%7D"},
                      BlockFault{"offset_missing", "nth=3&fault=reply&body=%7B%7D"}),
    [](const auto& info) { return std::string(info.param.name); });

// The row's stored total is smaller than the file, so sent over total would reach 1000 / 400 =
// 2.5; every reported value must stay at or below 1 and end at exactly 1.
TEST_F(ReportUploaderTest, ProgressNeverPassesOne) {
    // A stored total smaller than the file (an old or edited row).
    auto record = storeReport("short total", {makeFile("short.jpg", 1000)});
    record->totalSize = 400;
    // Written back so the engine reads the reduced total from the row.
    ASSERT_TRUE(ReportQueue::updateWaitingData(*record));
    uploader_->addQueue(record);
    ASSERT_TRUE(drive([&] { return uploaded(record->tabId); }));
    auto progress = listener_->progress(record->tabId);
    ASSERT_FALSE(progress.empty());
    for (float p : progress) EXPECT_LE(p, 1.0f);
    EXPECT_EQ(progress.back(), 1.0f);
}

// uploader() hands out the same object on every call, and it is the one stored in G under the
// uploader key; the fixture's uploader_ from create() is a different one.
TEST_F(ReportUploaderTest, TheRegistryHoldsTheOneUploader) {
    auto first = ReportUploader::uploader();
    EXPECT_EQ(ReportUploader::uploader(), first);
    EXPECT_EQ(core::G::valueForKey(core::kGReportUploaderKey).as<ReportUploader>(), first);
}

// The wait after n failures in a row doubles from 5 s and stops at 60: 5, 10, 20, 40, then 80 is
// held to 60.
TEST_F(ReportUploaderTest, BackoffGrowsToSixtySeconds) {
    const double expected[] = {5, 10, 20, 40, 60, 60, 60};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(ReportUploadThread::backoffSeconds(i + 1), expected[i]) << i;
}

TEST_F(ReportUploaderTest, RefusedConnectionsAreRetriedUntilTheBackendIsBack) {
    // A second backend process that refuses connections; while pointed at it, every request fails.
    tvapp::test::FixtureBackendProcess refusing({"--refuse"});
    pointAt(refusing.origin());
    auto record = storeReport("refused", {makeFile("refused.jpg", 1000)});
    uploader_->addQueue(record);
    // A minute of refusals on the clock.
    const double start = clock_->now();
    // drive() jumps the clock from wait to wait until at least 60 virtual seconds have passed.
    ASSERT_TRUE(drive([&] { return clock_->now() - start >= 60; }));
    EXPECT_FALSE(uploaded(record->tabId));
    // Back on the working backend, the waiting retry must finish the upload.
    pointAt(backend().origin());
    ASSERT_TRUE(drive([&] { return uploaded(record->tabId); }));
    expectBackendHoldsWhole(*record, "refused");
}

TEST_F(ReportUploaderTest, WipedStorageIsSentAgainFromTheStart) {
    auto record = storeReport("wiped", {makeFile("wiped.jpg", 700000)});
    // Block 2 fails once, which leaves the record in a retry wait.
    plan("route=block&fid=" + *record->files[0]->fileId() + "&nth=3&fault=500");
    uploader_->addQueue(record);
    ASSERT_TRUE(drive([&] { return uploader_->threads().size() == 1 && uploader_->threads()[0]->isWaitingToRetry(); }));
    // The backend's stored bytes are wiped during the wait; the engine must still end with the
    // file whole.
    backend().control("/_fixture/report/wipe");
    ASSERT_TRUE(drive([&] { return uploaded(record->tabId); }));
    expectBackendHoldsWhole(*record, "wiped");
}

// While the engine waits after a failed block, something happens to the report.
struct Interruption {
    // Used as the file's and the report's name.
    const char* name;
    std::function<void(ReportUploaderTest&, const ReportRecord&)> act;
    // Whether the row still exists after `act`; only the row_deleted case removes it.
    bool rowRemains;
};
void PrintTo(const Interruption& c, std::ostream* os) { *os << c.name; }

class ReportInterruptionTest : public ReportUploaderTest, public ::testing::WithParamInterface<Interruption> {};

// A record interrupted during its retry wait must stop without a form, free its thread and leave
// its row in the upload queue (unless the row was deleted).
TEST_P(ReportInterruptionTest, StopsTheRecordFreesItsSlotAndKeepsItsRow) {
    auto record = storeReport(GetParam().name, {makeFile(std::string(GetParam().name) + ".jpg", 700000)});
    // Stored now but offered only after the stop, to prove the slot is free.
    auto next = storeReport("next", {});
    plan("route=block&fid=" + *record->files[0]->fileId() + "&nth=3&fault=500");
    uploader_->addQueue(record);
    ASSERT_TRUE(drive([&] { return uploader_->threads().size() == 1 && uploader_->threads()[0]->isWaitingToRetry(); }));
    GetParam().act(*this, *record);
    // Captures from here, after `act`, so "stopped" has to come from the engine's reaction to it.
    platform::LogCapture log;
    ASSERT_TRUE(drive([&] { return uploader_->threads().empty(); }));
    EXPECT_TRUE(log.contains("stopped"));
    EXPECT_TRUE(requestsTo("/mod/ugc/").empty());
    auto stored = row(record->tabId);
    EXPECT_EQ(stored.has_value(), GetParam().rowRemains);
    if (stored) {
        EXPECT_EQ(stored->qid, kReportQueueUpload);
    }
    // The slot is free and the stopped row is not taken again in this process.
    uploader_->addQueue(next);
    // Every waiting row is offered, the stopped one included when it still exists; it must not be
    // taken again.
    for (const auto& r : ReportQueue::getReportRecordsByQueue(kReportQueueUpload)) uploader_->addQueue(r);
    ASSERT_TRUE(drive([&] { return uploaded(next->tabId); }));
    // The only form is the next record's.
    EXPECT_EQ(requestsTo("/mod/ugc/").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Interruptions, ReportInterruptionTest,
                         ::testing::Values(Interruption{"file_deleted",
                                                        [](ReportUploaderTest&, const ReportRecord& r) {
                                                            // The file is gone when the retry comes.
                                                            std::filesystem::remove(*r.files[0]->filePath);
                                                        },
                                                        true},
                                           Interruption{"file_grown",
                                                        [](ReportUploaderTest&, const ReportRecord& r) {
                                                            // The file is now four bytes longer than the size
                                                            // the row holds.
                                                            std::ofstream(*r.files[0]->filePath, std::ios::app)
                                                                << "more";
                                                        },
                                                        true},
                                           Interruption{"row_deleted",
                                                        [](ReportUploaderTest&, const ReportRecord& r) {
                                                            // The row is removed from the queue store during the
                                                            // wait.
                                                            ASSERT_TRUE(core::BQueue::removeById(r.tabId));
                                                        },
                                                        false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportUploaderTest, RejectedRecordsFreeTheirSlotsForAThird) {
    // The backend refuses the next two forms it receives.
    backend().control("/_fixture/report/reject?n=2");
    std::vector<ReportRecordRef> records = {storeReport("rejected a", {}), storeReport("rejected b", {}),
                                            storeReport("accepted c", {})};
    // All three rows are taken from the queue; two get threads and the third waits.
    EXPECT_EQ(uploader_->admitWaitingRows(), 3u);
    // The first two forms to arrive are refused (which two depends on arrival); their slots go
    // to the third record, which completes.
    auto completed = [&] {
        return std::count_if(records.begin(), records.end(), [&](const auto& r) { return uploaded(r->tabId); });
    };
    ASSERT_TRUE(drive([&] { return uploader_->records().empty(); }));
    EXPECT_EQ(completed(), 1);
    EXPECT_EQ(listener_->done.size(), 1u);
    EXPECT_TRUE(uploader_->threads().empty());
    // Not offered again in this process.
    EXPECT_EQ(uploader_->admitWaitingRows(), 0u);
    // A fresh engine (the next start) takes the two waiting rows again.
    auto fresh = ReportUploader::create();
    // A new engine admits the two rows still in the upload queue.
    EXPECT_EQ(fresh->admitWaitingRows(), 2u);
    // drive() steers uploader_, so it now moves the fresh engine; the listener is not attached to
    // it, so `done` stays at one.
    uploader_ = fresh;
    ASSERT_TRUE(drive([&] { return completed() == 3; }));
}

TEST_F(ReportUploaderTest, LostFormReplyIsPostedAgainAndTheBackendKeepsOneRecord) {
    // The backend stores the first form and closes the connection without a reply.
    plan("route=form&nth=1&fault=storeclose");
    auto record = storeReport("lost reply", {makeFile("lost.jpg", 2000)});
    uploader_->addQueue(record);
    ASSERT_TRUE(drive([&] { return uploaded(record->tabId); }));
    // A request that failed is posted again, and the backend recognises it as a duplicate, so
    // there is still one record.
    EXPECT_EQ(requestsTo("/mod/ugc/").size(), 2u);
    EXPECT_EQ(newDuplicates(), 1);
    expectBackendHoldsWhole(*record, "lost reply");
}

TEST_F(ReportUploaderTest, PosterKeptInTheRowIsSentEscapedOnce) {
    auto user = core::BUser::create();
    user->uid = "88";
    user->username = "A&B#C 中文";
    // The name and key hold the characters that separate query pairs and fragments, so any escape
    // missing or doubled shows in the decoded values.
    user->ukey = platform::Secret("key&=?");
    ASSERT_TRUE(core::BUser::login(user));
    auto record = storeReport("escaped", {makeFile("escaped.jpg", 100)});
    // The poster was saved with the row, so the upload still goes ahead after logout.
    core::BUser::logout();  // the row keeps who wrote it
    uploader_->addQueue(record);
    ASSERT_TRUE(drive([&] { return uploaded(record->tabId); }));
    for (const Value& r : requestsTo("/block.php")) {
        auto query = r["query"].str();
        platform::DictRef pairs = platform::Dictionary::make();
        size_t start = 0;
        // Splits the block query on '&' and each piece on its first '='; a value that fails to
        // decode becomes "?".
        while (start < query.size()) {
            size_t amp = query.find('&', start);
            std::string piece = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
            // For a piece without '=', eq + 1 wraps to 0, so the key and the value are both the
            // whole piece.
            size_t eq = piece.find('=');
            pairs->set(piece.substr(0, eq), platform::net::percentDecodeBytes(piece.substr(eq + 1)).value_or("?"));
            if (amp == std::string::npos) break;
            start = amp + 1;
        }
        // Decoding once must give back the original text; a value escaped twice would still hold
        // percent escapes here.
        EXPECT_EQ(pairs->get("username").str(), "A&B#C 中文") << query;
        EXPECT_EQ(pairs->get("ukey").str(), "key&=?") << query;
        EXPECT_EQ(pairs->get("uid").str(), "88");
    }
    // The form is compared as the backend parsed it, with the same name.
    EXPECT_EQ(requestsTo("/mod/ugc/")[0]["form"]["username"].str(), "A&B#C 中文");
}

TEST_F(ReportUploaderTest, RowsThatHoldNoReportAreSkipped) {
    // A JSON array and a text that is not JSON, both placed in the report upload queue.
    ASSERT_TRUE(core::BQueue::addDomain(kReportDomain, kReportQueueUpload, "[1,2]"));
    ASSERT_TRUE(core::BQueue::addDomain(kReportDomain, kReportQueueUpload, "not json"));
    platform::LogCapture log;
    EXPECT_EQ(uploader_->admitWaitingRows(), 0u);
    EXPECT_TRUE(log.contains("holds no report"));
    // Lets any queued work run before checking that the backend received nothing.
    tvapp::test::pumpPending();
    EXPECT_TRUE(backend().requests()->empty());
}

// A text for a control query, every reserved byte escaped.
std::string escapedForPlan(const std::string& text) {
    // Escapes every listed reserved byte and the space, so a JSON body passes through the control
    // query as one value.
    return platform::net::addPercentEscapes(text, "!*'();:@&=+$,/?%#[]{}\"<> ");
}

// The first form's reply. The backend's JSON "status" decides, whatever the HTTP status; only a
// failed request is posted again.
struct FormReply {
    // Used in the test name and in the report's text.
    const char* name;
    std::string fault;  // for the first form ("" for a plain acceptance)
    // Counted after the record has left the engine and six further minutes have gone by on the
    // clock.
    size_t posts;       // forms sent, six back-offs after the record settled
    // Whether the row ends in the complete queue and the delegate hears of it.
    bool completes;
    const char* sid;  // the kept sid: "*" the backend's record id, nullptr none
};
void PrintTo(const FormReply& c, std::ostream* os) { *os << c.name; }

class ReportFormReplyTest : public ReportUploaderTest, public ::testing::WithParamInterface<FormReply> {};

// The form's reply decides the row's end; the later check counts re-posts, so one that comes only
// after a back-off is not missed.
TEST_P(ReportFormReplyTest, TheBackendsStatusDecidesAndOnlyAFailedRequestIsPostedAgain) {
    const FormReply& c = GetParam();
    const std::string content = std::string("form ") + c.name;
    auto record = storeReport(content, {makeFile(std::string(c.name) + ".jpg", 1000)});
    // The fault applies to the first form only; an empty fault leaves the backend's normal
    // acceptance.
    if (!c.fault.empty()) plan("route=form&nth=1&" + c.fault);
    platform::LogCapture log;
    uploader_->addQueue(record);
    ASSERT_TRUE(drive([&] { return uploader_->records().empty(); })) << log.joined();
    // Six advances of 60 s, the longest back-off, each pumped, so any re-post the engine has
    // scheduled would have gone out.
    for (int i = 0; i < 6; ++i) {
        clock_->advance(60);
        tvapp::test::pumpPending();
    }
    EXPECT_EQ(requestsTo("/mod/ugc/").size(), c.posts);
    auto stored = row(record->tabId);
    ASSERT_TRUE(stored);
    if (!c.completes) {
        EXPECT_EQ(stored->qid, kReportQueueUpload);
        EXPECT_TRUE(log.contains("upload error:")) << log.joined();
        EXPECT_TRUE(listener_->done.empty());
        // A refused form leaves the row waiting, and this engine does not take it again.
        EXPECT_EQ(uploader_->admitWaitingRows(), 0u) << "offered again only after the next start";
        return;
    }
    EXPECT_EQ(stored->qid, kReportQueueComplete);
    EXPECT_EQ(listener_->done, std::vector<int>{record->tabId});
    const auto noId = log.lines();
    const auto noIdLines = std::count_if(noId.begin(), noId.end(), [](const std::string& line) {
        return line.find("accepted without a report id") != std::string::npos;
    });
    // Accepted without an id: no sid is kept, and the log says so exactly once.
    if (!c.sid) {
        EXPECT_FALSE(stored->data["sid"].present()) << stored->data.description();
        EXPECT_EQ(noIdLines, 1) << log.joined();
    } else if (std::string(c.sid) == "*") {
        expectBackendHoldsWhole(*record, content);
        EXPECT_EQ(noIdLines, 0);
    } else {
        EXPECT_EQ(stored->data["sid"].str(), c.sid);
    }
}

// status_1_with_http_500 completes with its JSON id despite the HTTP 500; not_json_200 fails
// because the body is not pure JSON; only connection_dropped sends a second form.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReportFormReplyTest,
    ::testing::Values(
        FormReply{"status_1_with_an_id", "", 1, true, "*"},
        FormReply{"status_1_without_param", "fault=reply&body=" + escapedForPlan(R"({"status":1})"), 1, true, nullptr},
        FormReply{"id_null", "fault=reply&body=" + escapedForPlan(R"({"status":1,"param":{"id":null}})"), 1, true,
                  nullptr},
        FormReply{"status_1_with_http_500",
                  "fault=reply&status=500&body=" + escapedForPlan(R"({"status":1,"param":{"id":"r-77"}})"), 1, true,
                  "r-77"},
        FormReply{"status_0", "fault=reply&body=" + escapedForPlan(R"({"status":0,"msg":"no"})"), 1, false, nullptr},
        FormReply{"no_status", "fault=reply&body=" + escapedForPlan(R"({"param":{"id":5}})"), 1, false, nullptr},
        FormReply{"not_json_200", "fault=reply&body=" + escapedForPlan(R"(<b>Notice</b>{"status":1,"param":{"id":9}})"),
                  1, false, nullptr},
        FormReply{"html_500", "fault=500", 1, false, nullptr},
        FormReply{"connection_dropped", "fault=drop", 2, true, "*"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportUploaderTest, EachRecordHasAtMostOneRequestInFlight) {
    // Each block request stays a while in the backend, so two of one file at once would meet.
    backend().control("/_fixture/report/pace?ms=30");
    // With no fid the plan covers block requests of every file; every=3 repeats the fault, so all
    // records go through failures and waits.
    plan("route=block&nth=3&every=3&fault=500");
    std::vector<ReportRecordRef> records;
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        // Each record has a 400,000-byte photo and a 700,000-byte video.
        records.push_back(storeReport("one at a time " + n, {makeFile("paced-" + n + ".jpg", 400000)},
                                      {makeFile("paced-" + n + ".mp4", 700000)}));
    }
    for (const auto& r : records) uploader_->addQueue(r);
    // Up to 200 waits, since the repeated faults put many retry waits on the way.
    ASSERT_TRUE(drive(
        [&] { return std::all_of(records.begin(), records.end(), [&](const auto& r) { return uploaded(r->tabId); }); },
        200))
        << backendState()["overlaps"].intValue() << " overlapping requests";
    for (size_t i = 0; i < records.size(); ++i)
        expectBackendHoldsWhole(*records[i], "one at a time " + std::to_string(i));
    EXPECT_EQ(backendState()["overlaps"].intValue(), 0);
    EXPECT_EQ(newDuplicates(), 0);
}

TEST_F(ReportUploaderTest, TheWaitCountsFailuresInARowOnly) {
    auto record = storeReport("waits", {makeFile("waits.jpg", 700000)});
    const std::string fidPlan = "route=block&fid=" + *record->files[0]->fileId();
    // Requests 1 and 2 of the fid, both probes, fail one after another.
    plan(fidPlan + "&nth=1&count=2&fault=500");  // the first two probes
    // Request 5 is block 2: request 3 was the probe and request 4 block 1, both answered.
    plan(fidPlan + "&nth=5&fault=500");          // the second block, after a probe and a block answered
    uploader_->addQueue(record);
    auto waitsAfter = [&](size_t requests) {
        return drive([&] {
            return requestsTo("/block.php").size() == requests && uploader_->threads().size() == 1 &&
                   uploader_->threads()[0]->isWaitingToRetry();
        });
    };
    ASSERT_TRUE(waitsAfter(2));
    // Two failures in a row give the second back-off, 10 s.
    EXPECT_EQ(uploader_->threads()[0]->retryDelay(), 10);
    ASSERT_TRUE(waitsAfter(5));
    // Only one failure since the last answered request, so the wait starts again at 5 s.
    EXPECT_EQ(uploader_->threads()[0]->retryDelay(), 5) << "answered requests start the waits again";
    ASSERT_TRUE(drive([&] { return uploaded(record->tabId); }));
    expectBackendHoldsWhole(*record, "waits");
}

TEST_F(ReportUploaderTest, ABlockThatMovesTheOffsetNoFurtherIsWaitedFor) {
    auto record = storeReport("no progress", {makeFile("stuck.jpg", 700000)});
    // Every block after the first probe is refused with the block's own start as offset.
    plan("route=block&fid=" + *record->files[0]->fileId() +
         "&nth=2&count=1000&fault=replyonly&body=" + escapedForPlan(R"({"offset":0})"));
    uploader_->addQueue(record);
    auto waiting = [&] { return uploader_->threads().size() == 1 && uploader_->threads()[0]->isWaitingToRetry(); };
    // Real time only; the virtual clock stands still, so the retry wait cannot end here.
    ASSERT_TRUE(tvapp::test::pumpUntil(waiting, 5)) << requestsTo("/block.php").size() << " block requests";
    // Half a second more shows that no further block leaves during the wait.
    tvapp::test::pumpUntil([] { return false; }, 0.5);
    EXPECT_EQ(requestsTo("/block.php").size(), 2u) << "the probe and one block, then a wait";
    // A block that brings no progress counts as one failure, so the wait is the first back-off, 5
    // s.
    EXPECT_EQ(uploader_->threads()[0]->retryDelay(), 5);

    // With the plan cleared, the next retry is stored normally and the upload can finish.
    backend().control("/_fixture/report/clearplan");
    ASSERT_TRUE(drive([&] { return uploaded(record->tabId); }));
    expectBackendHoldsWhole(*record, "no progress");
}

}  // namespace
}  // namespace app::report::test
