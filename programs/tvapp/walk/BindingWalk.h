#pragma once
// The account binding steps of the run command's walk, from the state the microblog steps
// leave (the account bound): the settings screen shows the microblog row bound ("Logout"), its
// button unbinds it ("Logout success", no token left), tapping again opens the provider's
// consent page, and agreeing there binds it again ("Binding successfull"). Then an article's
// "Share to sina" opens the compose screen with its share text, and sending it posts the status
// to the provider ("Post successfull").
#include <vector>

#include "programs/tvapp/walk/RunWalk.h"

namespace tvapp::entry {

std::vector<RunWalk::Step> bindingWalkSteps();

}  // namespace tvapp::entry
