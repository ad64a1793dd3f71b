#pragma once
// The two listener roles of the upload engine. Both are called on the main thread.
namespace app::report {

class ReportRecord;
class ReportUploadThread;
class ReportUploader;

// The uploader listens to its threads.
class ReportUploadThreadDelegate {
public:
    virtual ~ReportUploadThreadDelegate() = default;
    virtual void threadUploadProgress(ReportUploadThread& thread, float progress) = 0;
    // The backend accepted the record and its row is "complete".
    virtual void didUploaded(ReportUploadThread& thread) = 0;
    // The record stopped without completing (rejected, its row gone or its file changed): its
    // row stays as it is and it is tried again at the next start.
    virtual void didStop(ReportUploadThread& thread) = 0;
};

// The screen that shows the uploads listens to the uploader.
class ReportUploadDelegate {
public:
    virtual ~ReportUploadDelegate() = default;
    virtual void uploaderUpdateProgress(ReportUploader& uploader, ReportRecord& record, float progress) = 0;
    virtual void uploaderDidUpload(ReportUploader& uploader, ReportRecord& record) = 0;
};

}  // namespace app::report
