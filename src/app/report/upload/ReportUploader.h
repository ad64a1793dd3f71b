#pragma once
// ReportUploader: the process's one upload engine (registry key "ReportUploader"). It admits
// records waiting in the queue table and runs one ReportUploadThread per record; all their
// requests share one operation queue of width 2, so at most two transfers run at once.
//
// Admission (addQueue): uploaded records, records whose row data was no JSON object (logged),
// rows already admitted (same tabId) and rows that stopped in this process are ignored; a new
// record starts at once while fewer than two threads run, otherwise it waits. When a thread
// finishes or stops it leaves, and every waiting record without a thread starts.
//
// One engine per data folder: rows are admitted only while this process holds the folder's
// upload lock (ReportUploadLock); a second launch on the folder says so once and leaves its
// rows to the first, and admits them once the first has gone.
//
// A stopped record (rejected by the backend, its row gone or its file changed) frees its slot
// and keeps its row; it is tried again at the next start (admitWaitingRows), not in this
// process.
//
// Main thread only: admission, request callbacks and retirement all run there, so the lists
// need no lock, and the delegate is called after the lists are settled.
#include <memory>
#include <set>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/OperationQueue.h"
#include "src/app/report/ReportRecord.h"
#include "src/app/report/upload/ReportUploadDelegates.h"
#include "src/app/report/upload/ReportUploadThread.h"

namespace app::report {

class ReportUploader;
using ReportUploaderRef = std::shared_ptr<ReportUploader>;

inline constexpr int kReportUploadQueueWidth = 2;

class ReportUploader final : public platform::Object, public ReportUploadThreadDelegate {
public:
    // The registered instance, made and registered on first use.
    static ReportUploaderRef uploader();
    static ReportUploaderRef create();
    ~ReportUploader() override;

    // The listener replaces any earlier one.
    void setDelegate(const std::shared_ptr<ReportUploadDelegate>& delegate) {
        delegate_ = delegate;
        delegateIdentity_ = delegate.get();
    }
    // Lets the listener go only when it is still `who` (a screen going away must not silence
    // the one that replaced it). Safe to call from `who`'s destructor.
    void clearDelegate(const ReportUploadDelegate* who) {
        if (delegateIdentity_ != who) return;
        delegate_.reset();
        delegateIdentity_ = nullptr;
    }
    bool hasDelegate(const ReportUploadDelegate* who) const { return who && delegateIdentity_ == who; }

    void addQueue(const ReportRecordRef& record);
    // Start-up: admits every waiting ("upload") row. Answers how many were admitted.
    size_t admitWaitingRows();

    const std::vector<ReportUploadThreadRef>& threads() const { return threads_; }
    const std::vector<ReportRecordRef>& records() const { return records_; }
    const platform::OperationQueueRef& queue() const { return queue_; }

    // ReportUploadThreadDelegate
    void threadUploadProgress(ReportUploadThread& thread, float progress) override;
    void didUploaded(ReportUploadThread& thread) override;
    void didStop(ReportUploadThread& thread) override;

    std::string className() const override { return "ReportUploader"; }

private:
    ReportUploader() = default;
    void startThreadWithRecord(const ReportRecordRef& record);
    // Takes the thread and its record out of the lists and starts every waiting record.
    ReportUploadThreadRef retire(ReportUploadThread& thread);
    bool hasThreadFor(int tabId) const;

    std::weak_ptr<ReportUploadDelegate> delegate_;
    const ReportUploadDelegate* delegateIdentity_ = nullptr;  // compared only, never called
    std::vector<ReportUploadThreadRef> threads_;
    std::vector<ReportRecordRef> records_;  // admitted: running or waiting
    std::set<int> stopped_;                 // rows that stopped in this process
    bool toldLeftToOther_ = false;          // the "left to another instance" line was logged
    platform::OperationQueueRef queue_;
};

}  // namespace app::report
