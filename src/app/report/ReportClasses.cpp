/*
 * Makes the report module's screens and cells available by name. Four controllers go into the
 * shared class registry, each with a factory that creates a new instance on every call, and seven
 * layouts are registered. This must run before anything looks up those classes or layouts by name.
 */
#include "src/app/report/ReportClasses.h"

#include "platform/foundation/ClassRegistry.h"
#include "src/app/report/ReportDetailViewController.h"
#include "src/app/report/ReportEditViewController.h"
#include "src/app/report/ReportMapViewController.h"
#include "src/app/report/ReportRecordCell.h"
#include "src/app/report/ReportRootViewController.h"
#include "src/app/report/ReportUploadViewCell.h"
#include "src/app/report/ReportUploadViewController.h"

namespace app::report {

void registerReportClasses() {
    auto& registry = platform::ClassRegistry::shared();
    registry.registerClass("ReportRootViewController", [] { return ReportRootViewController::create(); });
    registry.registerClass("ReportUploadViewController", [] { return ReportUploadViewController::create(); });
    registry.registerClass("ReportDetailViewController", [] { return ReportDetailViewController::create(); });
    registry.registerClass("ReportMapViewController", [] { return ReportMapViewController::create(); });
    // The edit controller and the two cells get layouts here but no class registry entry.
    ReportRootViewController::registerNib();
    ReportRecordCell::registerNib();
    ReportUploadViewController::registerNib();
    ReportUploadViewCell::registerNib();
    ReportDetailViewController::registerNib();
    ReportMapViewController::registerNib();
    ReportEditViewController::registerNib();
}

}  // namespace app::report
