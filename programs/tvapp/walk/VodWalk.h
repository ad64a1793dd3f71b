#pragma once
// The video module's steps of the run command's walk: the video tile opens the category tab,
// a category tile its video list, a row the video's detail; the "more" tab lists its two
// screens; its home button closes the module.
#include <vector>

#include "programs/tvapp/walk/RunWalk.h"

namespace tvapp::entry {

std::vector<RunWalk::Step> vodWalkSteps();

}  // namespace tvapp::entry
