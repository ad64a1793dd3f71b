#pragma once
// The Tencent microblog steps of the run command's walk, after the account binding steps: the
// settings row's "Binding" opens the provider's authorise page in the sharer's page, its "授权"
// binds the row ("Binding successfull"), an article's "Share to QQ" opens the large text form
// with its share text, "Send" posts it ("ShareSendDidFinish"), and the row's "Logout" unbinds
// it again (no token left).
#include <vector>

#include "programs/tvapp/walk/RunWalk.h"

namespace tvapp::entry {

std::vector<RunWalk::Step> tencentWalkSteps();

}  // namespace tvapp::entry
