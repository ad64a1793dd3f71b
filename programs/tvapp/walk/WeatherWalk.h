#pragma once
// The weather module's steps of the run command's walk: the weather tile opens the forecast,
// "City", "+", a province, a city (added, back to the manager), a second city found by the
// province search, close, the card filled by its reply, the index tab, edit mode, a removal.
// The offline steps follow a restart without a network: the stored forecast shows with the
// no-network message.
#include <vector>

#include "programs/tvapp/walk/RunWalk.h"

namespace tvapp::entry {

std::vector<RunWalk::Step> weatherWalkSteps();
std::vector<RunWalk::Step> weatherOfflineWalkSteps();

}  // namespace tvapp::entry
