#pragma once
// The microblog module's steps of the run command's walk: the tile opens the stream, the title
// menu narrows it to one account, its first row opens the status, then its comments and the
// author's profile; a comment is written, "Send" without a bound account opens the provider's
// consent page, agreeing there binds it, "Send" again posts the comment ("Post successfull",
// the status id logged as "[walk] weibo comment on <id>" for the run command to find at the
// provider), and the module is closed. The offline step follows a restart without a network:
// the stored stream shows.
#include <vector>

#include "programs/tvapp/walk/RunWalk.h"

namespace tvapp::entry {

std::vector<RunWalk::Step> weiboWalkSteps();
std::vector<RunWalk::Step> weiboOfflineWalkSteps();

}  // namespace tvapp::entry
