#pragma once
// The players' steps of the run walk: a live channel played from the channel list, and the
// step any module uses to wait for the player in front to show moving pictures.
#include <functional>
#include <string>
#include <vector>

#include "programs/tvapp/walk/RunWalk.h"

namespace tvapp::entry {

// The live tile's channel list, its first channel playing, paused from the player's controls,
// the player closed with "Done".
std::vector<RunWalk::Step> liveWalkSteps();
// After `action`, waits until the player in front plays and (in a build that decodes) its
// pictures a second apart differ.
RunWalk::Step walkPlayingStep(std::string state, std::function<void()> action);
// Taps the player's "Done"; reached when no player is in front any more.
RunWalk::Step walkPlayerClosedStep(std::string state);

}  // namespace tvapp::entry
