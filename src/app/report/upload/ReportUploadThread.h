#pragma once
// ReportUploadThread: sends one record, as a state machine driven by request callbacks on the
// main thread (not an operating-system thread). For each file: a probe asks the backend how
// many bytes of the file's fid it holds, then blocks of 307,200 bytes go out from the offset
// each reply gives, until the backend holds the whole file; then the record's form is posted,
// and on acceptance its row becomes "complete" with the backend's id, in one checked update.
//
// Rules that keep a report whole and single:
// - No byte goes out without a fresh offset: after any failure (transport error, a reply that
//   is not 2xx, or has no integer "offset" within 0..file size) the thread waits 5, 10, 20, 40,
//   then 60 s, and probes again.
// - A block reply that moves the backend's offset no further than the block's start is a
//   failure too (waited for, never re-sent at once); any answered probe or block with a good
//   offset starts the waits again at 5 s.
// - A block reply beyond the block's end shows a block stored twice, and a probe answered with
//   more than the file's size a broken copy: the file restarts under a fresh fid, written to
//   the row before any byte is sent under it.
// - The form's reply decides by its JSON "status" alone, whatever the HTTP status: 1 completes
//   the row (with "param"."id" as sid; without a usable one the record keeps none, logged);
//   anything else, a body that is not JSON included, is a rejection that stops the record until
//   the next start. Only a failed request (network error, time-out) is posted again.
// - Before each request the row must still wait and the file must still have its stored size;
//   otherwise the record stops (logged) and keeps its row.
// - Requests are never re-sent by the HTTP layer; each record has at most one outstanding.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "src/app/core/BackendCall.h"
#include "src/app/report/ReportRecord.h"
#include "src/app/report/upload/ReportUploadDelegates.h"
#include "src/common/http/HttpRequest.h"

namespace app::report {

inline constexpr uint32_t kReportBlockSize = 307200;

class ReportUploadThread;
using ReportUploadThreadRef = std::shared_ptr<ReportUploadThread>;

class ReportUploadThread final : public platform::Object {
public:
    static ReportUploadThreadRef create(ReportRecordRef record, std::weak_ptr<ReportUploadThreadDelegate> delegate,
                                        platform::OperationQueueRef queue);
    ~ReportUploadThread() override;

    // Begins with the first file's probe, or the form for a record without files.
    void start();
    // Drops the pending retry and cancels this thread's own request; nothing is called after.
    void stop();

    const ReportRecordRef& record() const { return record_; }
    double progress() const { return progress_; }
    int64_t fileUploadedSize() const { return fileUploadedSize_; }
    // Waiting after a failure; the wait in seconds.
    bool isWaitingToRetry() const { return retry_.has_value(); }
    double retryDelay() const { return backoffSeconds(failures_); }

    // The waits after consecutive failures: 5, 10, 20, 40, then 60 s.
    static double backoffSeconds(int failures);

    std::string className() const override { return "ReportUploadThread"; }

private:
    ReportUploadThread() = default;

    // Files.
    ReportRecordFileRef currentFile() const;
    void startUploadCurrentFile();
    void uploadBlock(uint32_t location, uint32_t length);
    void onBlockReply(const core::BackendReply& reply, uint32_t location, uint32_t sent);
    // Moves the current file to a fresh fid and writes that to the row first; NO (and the
    // record stopped) when the row no longer waits.
    bool restartFileIdStored();
    void fileUploaded();

    // The record.
    void uploadComplete();
    void onFormReply(const core::BackendReply& reply);
    void finishRecord();

    // Shared steps.
    bool stillWaiting();
    void retryAfterFailure(void (ReportUploadThread::*step)());
    void send(core::BackendCall call, std::function<void(const core::BackendReply&)> reply, const char* failureLog,
              void (ReportUploadThread::*retryStep)());
    void stopRecord(const std::string& why);
    std::string blockUrl(const ReportRecordFile& file, bool forLog) const;
    void setFileUploadedSize(int64_t size);
    void setUploadSize(int64_t size);
    void setProgress(double progress);

    ReportRecordRef record_;
    std::weak_ptr<ReportUploadThreadDelegate> delegate_;
    platform::OperationQueueRef queue_;
    size_t fileIndex_ = 0;
    double progress_ = 0;
    bool reported_ = false;  // progress was sent at least once
    int64_t fileUploadedSize_ = 0;
    int failures_ = 0;
    bool stopped_ = false;
    common::http::HttpRequestRef request_;  // the one outstanding request
    std::optional<platform::RunLoop::PerformId> retry_;
};

}  // namespace app::report
