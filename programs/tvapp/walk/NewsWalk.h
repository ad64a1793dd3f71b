#pragma once
// The news module's steps of the run command's walk: the news tile opens the list, its first
// item the article, the star makes it a favourite, the favourites list shows it, and the walk
// closes the module. The offline step follows a restart without a network: the stored list
// shows with the no-network message.
#include <vector>

#include "programs/tvapp/walk/RunWalk.h"

namespace tvapp::entry {

std::vector<RunWalk::Step> newsWalkSteps();
std::vector<RunWalk::Step> newsOfflineWalkSteps();

}  // namespace tvapp::entry
