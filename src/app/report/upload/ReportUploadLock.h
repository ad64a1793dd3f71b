#pragma once
// ReportUploadLock: one upload engine per data folder. Two launches on one folder would each
// admit the same waiting rows and restart each other's files for ever; so an engine admits
// rows only while its process holds the advisory lock (flock) on "report-upload.lock" beside
// the store. The lock goes with the process, however it ends, so a later launch takes over.
// Every engine of one process shares the one hold. Main thread only.
namespace app::report {

class ReportUploadLock {
public:
    // Takes the lock of the current data folder, or answers YES when this process holds it;
    // NO while another process holds it. A lock file that cannot be opened is logged and does
    // not stop uploads.
    static bool acquire();
};

}  // namespace app::report
