// report_upload_child: the upload engine as the application runs it at start-up, alone in a
// process: admits every waiting report row of the store under $TVAPP_DATA_DIR, sends them to
// $TVAPP_API_BASE_URL, and exits when none is left running (0 when no row waits any more).
// The kill test starts it, kills it with SIGKILL at chosen moments and starts it again.
#include <cstdio>

#include "platform/foundation/RunLoop.h"
#include "src/app/core/Dao.h"
#include "src/app/report/ReportQueue.h"
#include "src/app/report/upload/ReportUploader.h"

int main() {
    if (!app::core::Dao::setup()) {
        std::fprintf(stderr, "report_upload_child: no store\n");
        return 2;
    }
    auto uploader = app::report::ReportUploader::uploader();
    std::printf("admitted %zu\n", uploader->admitWaitingRows());
    std::fflush(stdout);
    while (!uploader->records().empty()) platform::RunLoop::main().runOnce(platform::RunLoop::kDefaultMode, 0.05);
    return app::report::ReportQueue::getReportRecordsByQueue(app::report::kReportQueueUpload).empty() ? 0 : 1;
}
