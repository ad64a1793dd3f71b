#pragma once
// The news module's steps of the run command's walk: the news tile opens the list, its first
// item the article, the star makes it a favourite, the favourites list shows it, and the walk
// closes the module. The offline step follows a restart without a network: the stored list
// shows with the no-network message.
#include <string_view>
#include <vector>

#include "programs/tvapp/walk/RunWalk.h"

namespace tvapp::entry {

std::vector<RunWalk::Step> newsWalkSteps();
std::vector<RunWalk::Step> newsOfflineWalkSteps();

// One move toward an article's share button, for steps that share from the news module: the
// list's first item once the list has loaded; once the article's page has loaded, its share
// sheet and the button. Answers whether the button was tapped by this call.
bool newsWalkShareFromFirstArticle(std::string_view button);

}  // namespace tvapp::entry
