#pragma once
// The report module's steps of the run command's walk.
//
// reportWalkSteps: the report tile opens the list; "Camera", "Take video" and a fixture movie
// open the compose screen; text, a category, a position fix and its looked-up address; "Send";
// "My Reports" opens and the upload completes into the uploaded tab. Then a second report is
// sent while the backend is told to hold its video's second block: the last step waits, with
// the block held, for the run command to kill the program (it fails if nobody does).
//
// reportResumeWalkSteps, after the restart on the same data: the upload resumes at start-up and
// completes; the backend holds two records and files byte-identical to the device's; the
// uploaded tab lists both.
#include <vector>

#include "programs/tvapp/walk/RunWalk.h"

namespace tvapp::entry {

// The state after which the run command kills the program.
inline constexpr const char* kReportHeldState = "report-second-held";

std::vector<RunWalk::Step> reportWalkSteps();
std::vector<RunWalk::Step> reportResumeWalkSteps();

}  // namespace tvapp::entry
