#include "src/app/report/ReportClasses.h"

#include "platform/foundation/ClassRegistry.h"

namespace app::report {

void registerReportClasses() {}

}  // namespace app::report
