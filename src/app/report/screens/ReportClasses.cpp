/*
 * Registers the report screens by class name with factories, and registers the built-in layouts of
 * the screens and cells under their nibs.
 */
#include "src/app/report/screens/ReportClasses.h"

#include "platform/foundation/ClassRegistry.h"
#include "src/app/report/screens/ReportDetailViewController.h"
#include "src/app/report/screens/ReportEditViewController.h"
#include "src/app/report/screens/ReportMapViewController.h"
#include "src/app/report/screens/ReportRecordCell.h"
#include "src/app/report/screens/ReportRootViewController.h"
#include "src/app/report/screens/ReportUploadViewCell.h"
#include "src/app/report/screens/ReportUploadViewController.h"

namespace app::report {

// Four screens get a factory here, and seven layouts are registered; the edit screen's and the two
// cells' layouts are among those with no factory here.
void registerReportClasses() {
    auto& registry = platform::ClassRegistry::shared();
    registry.registerClass("ReportRootViewController", [] { return ReportRootViewController::create(); });
    registry.registerClass("ReportUploadViewController", [] { return ReportUploadViewController::create(); });
    registry.registerClass("ReportDetailViewController", [] { return ReportDetailViewController::create(); });
    registry.registerClass("ReportMapViewController", [] { return ReportMapViewController::create(); });
    ReportRootViewController::registerNib();
    ReportRecordCell::registerNib();
    ReportUploadViewController::registerNib();
    ReportUploadViewCell::registerNib();
    ReportDetailViewController::registerNib();
    ReportMapViewController::registerNib();
    ReportEditViewController::registerNib();
}

}  // namespace app::report
