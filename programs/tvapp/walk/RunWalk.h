#pragma once
// The automation walk of the run command: drives the launched application as a person would,
// one step after another, on the main run loop. Each step waits (with a bounded time) for its
// state, then for the pictures the screens asked for, writes <folder>/NN-<state>.png and logs
// "[walk] NN <state>: reached" or "... NOT reached" (naming the pictures that never came); the
// walk stops at the first step not reached and ends the main run loop.
// The process's exit status is then exitStatus(): 0 only when every step was reached.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace common::ext {
class PicturesArrived;
}

namespace tvapp::entry {

class RunWalk : public std::enable_shared_from_this<RunWalk> {
public:
    struct Step {
        std::string state;
        // Done before waiting (a tap, a delivery); may be empty.
        std::function<void()> action;
        // The state the step waits for.
        std::function<bool()> reached;
        // A state from which the step cannot be reached any more; may be empty.
        std::function<bool()> failed;
        double timeoutSeconds = 20;
    };

    // The steps of the home grid and the start-up: configuration, grid, token, first tile, back;
    // then settings and about, each opened from the grid and closed again.
    static std::shared_ptr<RunWalk> homeWalk(std::string folder);
    // A restart on the same data without a network: configuration, grid, then the modules'
    // offline steps.
    static std::shared_ptr<RunWalk> offlineWalk(std::string folder);
    // A restart on the same data after the program was killed mid-upload: configuration, grid,
    // then the uploads resumed at start-up.
    static std::shared_ptr<RunWalk> resumeWalk(std::string folder);

    RunWalk(std::string folder, std::vector<Step> steps);
    // Starts the first step on the main run loop's next turn.
    void start();
    int exitStatus() const noexcept { return status_; }

private:
    void begin(size_t index);
    void poll(size_t index, double waited);
    void awaitPictures(size_t index, double waited, const std::shared_ptr<common::ext::PicturesArrived>& pictures);
    void finish(size_t index, bool reached);

    std::string folder_;
    std::vector<Step> steps_;
    int status_ = 1;
};

}  // namespace tvapp::entry
