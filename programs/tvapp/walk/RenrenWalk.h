#pragma once
// The Renren steps of the run command's walk, after the account binding steps: the settings
// screen's 人人网 row opens the login dialog on the network's page, logging in there binds it
// ("Binding successfull"), an article's "Share to Renren" posts its text as a status (the
// sharer reports it sent; the run command then finds status.set at the network), and the row's
// button unbinds it again.
#include <vector>

#include "programs/tvapp/walk/RunWalk.h"

namespace tvapp::entry {

std::vector<RunWalk::Step> renrenWalkSteps();

}  // namespace tvapp::entry
