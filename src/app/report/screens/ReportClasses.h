#pragma once
// Registers the report module's screens and layouts in the process's class registry.
namespace app::report {

void registerReportClasses();

}  // namespace app::report
