#pragma once
// The library page's workers (ImagePickerLibraryViewController): threads of their own that list
// the folder and make the thumbnails at a lower scheduling priority than the thread that made
// them (kNiceIncrement more nice), so that the main loop takes the processor from them the
// moment it has work, and a tap is answered while large photos decode even on one processor.
// Threads of their own, because a thread's priority, once lowered, cannot be raised again
// without privilege: the shared operation workers (OperationQueue) would keep it.
//
// Jobs start in the order added, as many at once as there are threads. When the workers go,
// the jobs not started are dropped; a job running then finishes on its thread, which ends after
// it. The threads are named kThreadName. Any thread.
#include <functional>
#include <memory>

namespace platform::ui {

class ImagePickerWorkers {
public:
    // Enough to keep the processor busy when it is free; the main loop goes first all the same.
    static constexpr int kNiceIncrement = 10;
    static constexpr const char* kThreadName = "PickerWorker";

    explicit ImagePickerWorkers(int threads);
    ~ImagePickerWorkers();
    ImagePickerWorkers(const ImagePickerWorkers&) = delete;
    ImagePickerWorkers& operator=(const ImagePickerWorkers&) = delete;

    void add(std::function<void()> job);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace platform::ui
