/*
 * Keeps the admitted records and runs up to kReportUploadQueueWidth threads on one operation queue
 * of that width. addQueue admits a waiting row once, guarded by the upload lock and by the set of
 * rows stopped in this engine's life. retire removes a finished or stopped thread and starts
 * threads for admitted records that have none. The screen, as delegate, hears progress and
 * completions.
 */
#include "src/app/report/upload/ReportUploader.h"

#include <algorithm>

#include "platform/foundation/Check.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "src/app/core/G.h"
#include "src/app/core/MainThread.h"
#include "src/app/report/ReportQueue.h"
#include "src/app/report/upload/ReportUploadLock.h"

namespace app::report {

ReportUploaderRef ReportUploader::uploader() {
    TVAPP_DCHECK_MAIN_THREAD();
    // One engine per process, kept in the G registry under its key and made on first use.
    return core::G::singleton<ReportUploader>(core::kGReportUploaderKey, [] { return create(); });
}

ReportUploaderRef ReportUploader::create() {
    ReportUploaderRef uploader(new ReportUploader());
    uploader->queue_ = platform::OperationQueue::create();
    uploader->queue_->setMaxConcurrentOperationCount(kReportUploadQueueWidth);
    uploader->queue_->setName("ReportUploader");
    return uploader;
}

ReportUploader::~ReportUploader() {
    // Cancels each thread's pending request and retry.
    for (const auto& thread : threads_) thread->stop();
}

bool ReportUploader::hasThreadFor(int tabId) const {
    return std::any_of(threads_.begin(), threads_.end(),
                       [tabId](const ReportUploadThreadRef& t) { return t->record()->tabId == tabId; });
}

void ReportUploader::addQueue(const ReportRecordRef& record) {
    TVAPP_DCHECK(platform::RunLoop::isMainThread());
    // Null or already uploaded records are ignored.
    if (!record || record->isUploaded) return;
    if (!record->hasValidData()) {
        platform::logf("[ReportUploader] row %d holds no report; skipped", record->tabId);
        return;
    }
    // A row stopped in this engine's life is not admitted again while the engine lasts.
    if (stopped_.count(record->tabId)) return;
    if (!ReportUploadLock::acquire()) {
        // The notice is logged once per run of refusals; a later success re-arms it.
        if (!toldLeftToOther_)
            platform::log(
                "[ReportUploader] another instance uploads from this data folder; its reports are left to it");
        toldLeftToOther_ = true;
        return;
    }
    toldLeftToOther_ = false;
    // Admission is by row id, so a row handed in again, as each listing of the waiting tab does,
    // is ignored.
    const bool admitted = std::any_of(records_.begin(), records_.end(),
                                      [&](const ReportRecordRef& r) { return r->tabId == record->tabId; });
    if (admitted) return;
    records_.push_back(record);
    // With every slot busy, the record waits in records_ until retire frees one.
    if (threads_.size() < size_t(kReportUploadQueueWidth)) startThreadWithRecord(record);
}

size_t ReportUploader::admitWaitingRows() {
    const size_t before = records_.size();
    for (const auto& record : ReportQueue::getReportRecordsByQueue(kReportQueueUpload)) addQueue(record);
    // The count of rows newly admitted by this call.
    return records_.size() - before;
}

void ReportUploader::startThreadWithRecord(const ReportRecordRef& record) {
    // Threads get a weak pointer to the engine, so they never keep it alive.
    auto self = std::static_pointer_cast<ReportUploader>(shared_from_this());
    auto thread = ReportUploadThread::create(record, std::weak_ptr<ReportUploadThreadDelegate>(self), queue_);
    threads_.push_back(thread);
    thread->start();
}

void ReportUploader::threadUploadProgress(ReportUploadThread& thread, float progress) {
    ReportRecordRef record = thread.record();
    auto self = std::static_pointer_cast<ReportUploader>(shared_from_this());
    // With no screen listening, progress is dropped.
    if (auto delegate = delegate_.lock()) delegate->uploaderUpdateProgress(*self, *record, progress);
}

ReportUploadThreadRef ReportUploader::retire(ReportUploadThread& thread) {
    // held keeps the thread alive until the caller returns, since that thread is still running the
    // callback that led here.
    ReportUploadThreadRef held;
    auto it = std::find_if(threads_.begin(), threads_.end(),
                           [&](const ReportUploadThreadRef& t) { return t.get() == &thread; });
    if (it != threads_.end()) {
        held = *it;
        threads_.erase(it);
    }
    // The finished or stopped record also leaves records_, so the loop below never restarts it.
    std::erase_if(records_, [&](const ReportRecordRef& r) { return r->tabId == thread.record()->tabId; });
    // Copy: a start can finish at once (a stopped row) and retire again.
    const std::vector<ReportRecordRef> waiting = records_;
    for (const auto& record : waiting)
        if (!hasThreadFor(record->tabId) && std::find(records_.begin(), records_.end(), record) != records_.end())
            startThreadWithRecord(record);
    return held;
}

void ReportUploader::didUploaded(ReportUploadThread& thread) {
    ReportRecordRef record = thread.record();
    ReportUploadThreadRef held = retire(thread);
    auto self = std::static_pointer_cast<ReportUploader>(shared_from_this());
    if (auto delegate = delegate_.lock()) delegate->uploaderDidUpload(*self, *record);
}

void ReportUploader::didStop(ReportUploadThread& thread) {
    // The row id enters stopped_ before retire, so addQueue turns it away for the rest of this
    // engine's life.
    stopped_.insert(thread.record()->tabId);
    ReportUploadThreadRef held = retire(thread);
}

}  // namespace app::report
