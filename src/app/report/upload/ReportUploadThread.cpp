/*
 * Drives one record's upload as a chain of callbacks: uploadBlock reads a slice and posts it,
 * onBlockReply checks the returned offset and then advances, waits or restarts the file, and after
 * the last file uploadComplete posts the form, whose reply finishRecord turns into a completed
 * row. Every request goes through send, which drops stale replies by matching the handle against
 * request_. Every failure goes through retryAfterFailure, which schedules one step on the main run
 * loop. stopped_ and weak self-pointers keep callbacks from acting on a stopped or destroyed
 * thread.
 */
#include "src/app/report/upload/ReportUploadThread.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/foundation/Log.h"
#include "src/app/core/AsyncLoader.h"
#include "src/app/core/Endpoints.h"
#include "src/app/core/RequestStatus.h"
#include "src/app/core/Utils.h"
#include "src/app/report/ReportQueue.h"

namespace app::report {

using common::http::HttpRequestRef;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr size_t kLoggedReplyBytes = 200;
// Indexed by consecutive failures minus one, clamped to the table.
constexpr double kBackoffSeconds[] = {5, 10, 20, 40, 60};

void uploadDebugLog(const std::string& line) { platform::logf("[DEBUG] %@", line); }

// The reply text for a log line, cut short so a hostile reply cannot flood the log.
std::string uploadLoggedReply(const core::BackendReply& reply) {
    std::string text = reply.body().value_or("");  // JSON replies are UTF-8
    if (text.size() > kLoggedReplyBytes) text = text.substr(0, kLoggedReplyBytes) + "...";
    return text;
}

// The reply's "offset" when the reply is 2xx JSON holding an integer there (a number too large
// for 64 bits reads as the largest).
std::optional<int64_t> replyOffset(const core::BackendReply& reply) {
    const Value json = reply.acceptedJson();
    if (!json.isDictionary()) return std::nullopt;
    Value offset = json["offset"];
    if (!offset.isNumber()) return std::nullopt;
    switch (offset.numberKind()) {
        case platform::NumberKind::Int:
        case platform::NumberKind::LongLong: return offset.longLongValue();
        // Values above INT64_MAX become INT64_MAX, which exceeds any file size and so is handled
        // as a failure after a data block or as a broken copy after a probe.
        case platform::NumberKind::UnsignedLongLong:
            return static_cast<int64_t>(std::min<unsigned long long>(offset.unsignedLongLongValue(), INT64_MAX));
        // Any other number kind gives no offset.
        default: return std::nullopt;
    }
}

// An id the record can keep: a non-empty text or a number (not a boolean).
bool isUsableReportId(const Value& id) {
    // Empty text cannot be kept as sid; a number is stored through its description text.
    if (id.isString()) return !id.str().empty();
    return id.isNumber() && id.numberKind() != platform::NumberKind::Bool;
}

bool readUploadBlock(const std::string& path, uint32_t location, uint32_t length, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    // Only a failed seek or badbit counts as failure; a short read at the file's end sets failbit
    // but keeps its bytes, trimmed by gcount, so the last block goes out at its real size.
    if (!in.seekg(location)) return false;
    out.resize(length);
    in.read(out.data(), length);
    out.resize(static_cast<size_t>(in.gcount()));
    return !in.bad();
}

}  // namespace

ReportUploadThreadRef ReportUploadThread::create(ReportRecordRef record,
                                                 std::weak_ptr<ReportUploadThreadDelegate> delegate,
                                                 platform::OperationQueueRef queue) {
    // The constructor is private: threads exist only in shared ownership, which the weak
    // self-pointers of the callbacks need.
    ReportUploadThreadRef thread(new ReportUploadThread());
    thread->record_ = std::move(record);
    thread->delegate_ = std::move(delegate);
    thread->queue_ = std::move(queue);
    return thread;
}

// Destruction cancels any pending retry and outstanding request.
ReportUploadThread::~ReportUploadThread() { stop(); }

double ReportUploadThread::backoffSeconds(int failures) {
    const int last = static_cast<int>(std::size(kBackoffSeconds)) - 1;
    // Examples: failures 0 or 1 give index 0 (5 s), 3 gives index 2 (20 s), 9 clamps to index 4
    // (60 s).
    return kBackoffSeconds[std::clamp(failures - 1, 0, last)];
}

void ReportUploadThread::start() {
    uploadDebugLog(platform::fmt("record:%@", record_->description()));
    fileIndex_ = 0;
    // A record with no files goes straight to posting its form.
    if (record_->files.empty()) uploadComplete();
    else startUploadCurrentFile();
}

void ReportUploadThread::stop() {
    stopped_ = true;
    if (retry_) platform::RunLoop::main().cancelPerform(*retry_);
    retry_.reset();
    if (request_) request_->clearDelegatesAndCancel();
    request_.reset();
}

ReportRecordFileRef ReportUploadThread::currentFile() const {
    // Null once fileIndex_ passes the last file; fileUploaded uses that to detect the end, and
    // stillWaiting to skip the file check.
    return fileIndex_ < record_->files.size() ? record_->files[fileIndex_] : nullptr;
}

// The probe is a zero-length block at 0: no bytes are read, sent is 0, and the reply's offset
// tells where the backend stands.
void ReportUploadThread::startUploadCurrentFile() { uploadBlock(0, 0); }

std::string ReportUploadThread::blockUrl(const ReportRecordFile& file, bool forLog) const {
    const ReportPoster poster = record_->effectivePoster();
    auto params = Dictionary::of({{"fid", file.fileId().value_or("")},
                                  {"uid", poster.uid},
                                  {"username", poster.username},
                                  {"ukey", forLog ? std::string("<redacted>") : poster.ukey.reveal()}});
    return core::Utils::url(core::endpoints::reportBlock(), params);
}

void ReportUploadThread::uploadBlock(uint32_t location, uint32_t length) {
    if (!stillWaiting()) return;
    ReportRecordFileRef file = currentFile();
    const int64_t size = file->size;
    const std::string logUrl = blockUrl(*file, true);
    uploadDebugLog(platform::fmt("range:%@,%@,%d,%d,%d", logUrl, file->fileId().value_or(""), location, length,
                                 static_cast<int>(size - location)));
    // Nothing left from location: the whole file size is added to the finished files' bytes and
    // the next file begins. Example: size 500,000 and location 500,000 give 0. An empty file ends
    // at its probe without a request.
    if (size - int64_t(location) < 1) {
        setFileUploadedSize(fileUploadedSize_ + size);
        fileUploaded();
        return;
    }
    std::string bytes;
    // A data block that reads back empty stops the record instead of going out as an empty body,
    // which onBlockReply would take for a probe.
    if (length > 0 && (!readUploadBlock(*file->filePath, location, length, bytes) || bytes.empty())) {
        stopRecord("file unreadable: " + *file->filePath);
        return;
    }
    uploadDebugLog(platform::fmt("block size:%d", static_cast<int>(bytes.size())));
    // sent is 0 for a probe and at most 307,200 for a data block; onBlockReply tells the two apart
    // by it.
    const uint32_t sent = static_cast<uint32_t>(bytes.size());
    core::BackendCall call = core::BackendCall::rawPost(blockUrl(*file, false), std::move(bytes));
    uploadDebugLog(platform::fmt("api:%@", logUrl));
    // A failed block request retries from a probe, not from the same block.
    send(
        std::move(call), [this, location, sent](const core::BackendReply& r) { onBlockReply(r, location, sent); },
        "upload block error:%@", &ReportUploadThread::startUploadCurrentFile);
}

void ReportUploadThread::onBlockReply(const core::BackendReply& reply, uint32_t location, uint32_t sent) {
    ReportRecordFileRef file = currentFile();
    const int64_t size = file->size;
    std::optional<int64_t> offset = replyOffset(reply);
    // Failures: no integer offset, a negative one, or one past the file's end after a data block.
    if (!offset || *offset < 0 || (*offset > size && sent > 0)) {
        uploadDebugLog(platform::fmt("upload block error:%@ %@", reply.status(), uploadLoggedReply(reply)));
        retryAfterFailure(&ReportUploadThread::startUploadCurrentFile);
        return;
    }
    // Reachable only after a probe (sent 0).
    if (*offset > size) {
        // The backend holds more than the file has: its copy is broken beyond repair.
        uploadDebugLog(platform::fmt("[ReportUploader] backend holds %lld bytes of %@, a file of %lld; restarting file",
                                     static_cast<long long>(*offset), file->fileId().value_or(""),
                                     static_cast<long long>(size)));
        // The probe under the new fid comes after a wait, counted as a failure.
        if (restartFileIdStored()) retryAfterFailure(&ReportUploadThread::startUploadCurrentFile);
        return;
    }
    // Example: a block at 307,200 of 307,200 bytes may leave the offset at most 614,400; an offset
    // of 921,600 means the block was stored twice.
    if (sent > 0 && *offset > int64_t(location) + sent) {
        uploadDebugLog(
            platform::fmt("[ReportUploader] block stored twice for %@ (offset %lld after %u+%u); restarting file",
                          file->fileId().value_or(""), static_cast<long long>(*offset), location, sent));
        // Here the new fid is probed at once, without a wait.
        if (restartFileIdStored()) startUploadCurrentFile();
        return;
    }
    // Example: a block at location 0 answered with offset 0.
    if (sent > 0 && *offset <= int64_t(location)) {
        // The block moved the backend no further: wait, then ask where it stands.
        uploadDebugLog(platform::fmt("[ReportUploader] block of %@ at %u not taken (offset %lld)",
                                     file->fileId().value_or(""), location, static_cast<long long>(*offset)));
        retryAfterFailure(&ReportUploadThread::startUploadCurrentFile);
        return;
    }
    failures_ = 0;
    // Progress counts the finished files' bytes plus this file's offset.
    setUploadSize(*offset);
    // The next block starts at the backend's offset, not at location plus sent, so the backend's
    // count decides where to read.
    uploadBlock(static_cast<uint32_t>(*offset), kReportBlockSize);
}

bool ReportUploadThread::restartFileIdStored() {
    currentFile()->restartFileId();
    if (ReportQueue::updateWaitingData(*record_)) return true;
    stopRecord("its row no longer waits");
    return false;
}

void ReportUploadThread::fileUploaded() {
    // Each file begins with its own probe.
    ++fileIndex_;
    if (currentFile()) startUploadCurrentFile();
    else uploadComplete();
}

void ReportUploadThread::uploadComplete() {
    // fileIndex_ is past the last file here, so only the stop flag and the row are checked, also
    // before a retried form post.
    if (!stillWaiting()) return;
    const ReportPoster poster = record_->effectivePoster();
    core::BackendCall form = core::BackendCall::formPost(core::endpoints::reportRecords(), nullptr);
    auto field = [&form](const char* name, Value value) { form.form.emplace_back(name, std::move(value)); };
    for (const auto& file : record_->files) {
        // Each photo adds a "pic" field and each video a "video" field, in file order; other file
        // types add none.
        if (file->type == kReportFilePhoto) field("pic", file->fileId().value_or(""));
        else if (file->type == kReportFileVideo) field("video", file->fileId().value_or(""));
    }
    field("content", record_->content.value_or(""));
    field("uid", poster.uid);
    field("username", poster.username);
    field("ukey", poster.ukey.reveal());
    field("type", record_->type);
    field("lat", record_->lat);
    field("lng", record_->lng);
    // A missing pubdate is formatted from 0.
    field("pubdate", reportDateText(record_->pubdate.value_or(0)));
    field("duration", record_->duration());
    if (record_->addr) field("addr", *record_->addr);
    send(
        std::move(form), [this](const core::BackendReply& r) { onFormReply(r); },
        "[ReportUploader] uploadComplete fail:%@", &ReportUploadThread::uploadComplete);
}

void ReportUploadThread::onFormReply(const core::BackendReply& reply) {
    // The backend's word decides, whatever the HTTP status: a JSON "status" 1 is an acceptance,
    // anything else a rejection. Only a request that failed is posted again.
    const Value& json = reply.json();
    if (!json.isDictionary() || !core::RequestStatus(json).isSuccess()) {
        uploadDebugLog(platform::fmt("upload error:%@ %@", reply.status(), uploadLoggedReply(reply)));
        stopRecord("rejected by the backend");
        return;
    }
    uploadDebugLog(platform::fmt("[ReportUploader] uploadComplete success:%@", uploadLoggedReply(reply)));
    failures_ = 0;
    const Value id = json["param"]["id"];
    if (isUsableReportId(id)) {
        record_->sid = id.description();
    } else {
        record_->sid.reset();
        uploadDebugLog(
            platform::fmt("[ReportUploader] record %d accepted without a report id; it keeps none", record_->tabId));
    }
    finishRecord();
}

void ReportUploadThread::finishRecord() {
    // isUploaded is set only after the store records the completion.
    if (ReportQueue::completeRecord(*record_)) {
        record_->isUploaded = true;
        if (auto delegate = delegate_.lock()) delegate->didUploaded(*this);
        return;
    }
    // With the row gone the record stops; with it still waiting only the completion is retried
    // after a wait, and the form is not posted again.
    if (!ReportQueue::isWaiting(record_->tabId)) {
        stopRecord("its row no longer waits");
        return;
    }
    uploadDebugLog("[ReportUploader] completing the row failed");
    retryAfterFailure(&ReportUploadThread::finishRecord);
}

bool ReportUploadThread::stillWaiting() {
    if (stopped_) return false;
    if (!ReportQueue::isWaiting(record_->tabId)) {
        stopRecord("its row no longer waits");
        return false;
    }
    ReportRecordFileRef file = currentFile();
    if (!file) return true;
    std::error_code ec;
    const bool present = file->filePath && std::filesystem::is_regular_file(*file->filePath, ec);
    // The size on disk must equal the stored size; a negative stored size is compared as 0.
    if (!present || core::Utils::sizeOfFile(*file->filePath) != uint64_t(std::max<int64_t>(file->size, 0))) {
        stopRecord("its file is missing or changed: " + file->filePath.value_or(""));
        return false;
    }
    return true;
}

void ReportUploadThread::send(core::BackendCall call, std::function<void(const core::BackendReply&)> reply,
                              const char* failureLog, void (ReportUploadThread::*retryStep)()) {
    // Never re-sent by the HTTP layer: a body the backend may already hold goes out again only
    // after a fresh offset. A new connection each time keeps the transport from re-sending too.
    call.freshConnection = true;
    // The completion holds only a weak pointer, so a pending request does not keep the thread
    // alive.
    std::weak_ptr<ReportUploadThread> weak = selfAs<ReportUploadThread>();
    request_ = core::AsyncLoader::prepare(
        call, [weak, reply = std::move(reply), failureLog, retryStep](const core::BackendReply& answer) {
            auto self = weak.lock();
            // A reply for a request since replaced or cancelled no longer matches request_ and is
            // dropped.
            if (!self || self->stopped_ || self->request_ != answer.handle()) return;
            // Cleared before the handler runs, since the handler may send the next request and set
            // request_ again.
            self->request_.reset();
            if (!answer.failed()) {
                reply(answer);
                return;
            }
            const auto error = answer.failure();
            uploadDebugLog(platform::fmt(failureLog, error ? error->localizedDescription() : std::string()));
            self->retryAfterFailure(retryStep);
        });
    queue_->addOperation(request_);
}

void ReportUploadThread::retryAfterFailure(void (ReportUploadThread::*step)()) {
    // failures_ rises before the lookup: the first failure waits 5 s, the second 10 s.
    const double delay = backoffSeconds(++failures_);
    uploadDebugLog(platform::fmt("[ReportUploader] record %d waits %@ s", record_->tabId, delay));
    std::weak_ptr<ReportUploadThread> weak = selfAs<ReportUploadThread>();
    retry_ = platform::RunLoop::main().performAfter(delay, [weak, step] {
        auto self = weak.lock();
        if (!self || self->stopped_) return;
        // Cleared before the step, so isWaitingToRetry reads false while it runs.
        self->retry_.reset();
        ((*self).*step)();
    });
}

void ReportUploadThread::stopRecord(const std::string& why) {
    uploadDebugLog(platform::fmt("[ReportUploader] record %d stopped: %@", record_->tabId, why));
    // Stopping first means the delegate gets no further callbacks from this thread after didStop.
    stop();
    if (auto delegate = delegate_.lock()) delegate->didStop(*this);
}

void ReportUploadThread::setFileUploadedSize(int64_t size) {
    fileUploadedSize_ = size;
    // With no total size, progress counts as 1.0. Example: 300,000 bytes of finished files of a
    // 1,000,000 total give 0.3.
    setProgress(record_->totalSize > 0 ? double(size) / double(record_->totalSize) : 1.0);
}

void ReportUploadThread::setUploadSize(int64_t size) {
    // Example: 300,000 bytes of finished files plus an offset of 200,000, of 1,000,000 total, give
    // 0.5.
    setProgress(record_->totalSize > 0 ? double(size + fileUploadedSize_) / double(record_->totalSize) : 1.0);
}

void ReportUploadThread::setProgress(double progress) {
    progress = std::clamp(progress, 0.0, 1.0);
    // An unchanged value is not passed on, but the first value is, even 0.
    if (reported_ && progress == progress_) return;
    progress_ = progress;
    reported_ = true;
    if (auto delegate = delegate_.lock()) delegate->threadUploadProgress(*this, static_cast<float>(progress));
}

}  // namespace app::report
