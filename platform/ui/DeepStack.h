#pragma once
// Runs work that recurses as deep as its input nests (HTML layout of a page with thousands of
// nested elements) on one process-wide worker thread whose stack is far larger than a normal
// thread's. The caller blocks until the work is done, so the work may use whatever the caller
// owns; calls from the worker itself run inline. Exceptions thrown by the work reach the caller.
#include <functional>

namespace platform::ui {

class DeepStack {
public:
    // The worker's stack size in bytes (reserved address space; pages are touched on demand).
    static constexpr size_t kStackBytes = size_t{512} << 20;

    static void run(const std::function<void()>& work);
};

}  // namespace platform::ui
