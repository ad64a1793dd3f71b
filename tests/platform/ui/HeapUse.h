#pragma once
// Heap use while a piece of work runs, read from the sanitizer's allocation hooks (the test
// build runs under AddressSanitizer): the largest single allocation and the peak of bytes
// allocated and not yet freed, on every thread, counted from the start of the work.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <utility>

extern "C" {
// From the sanitizer runtime; weak, so a build without one still links (and measures nothing).
// NOLINTBEGIN(bugprone-reserved-identifier): the runtime's own names
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                              void (*freeHook)(const volatile void*)) __attribute__((weak));
size_t __sanitizer_get_allocated_size(const volatile void* p) __attribute__((weak));
// NOLINTEND(bugprone-reserved-identifier)
}

namespace tvapp::test {

struct HeapUse {
    size_t largest = 0;  // bytes of the largest single allocation
    size_t peak = 0;     // most bytes held beyond what was held at the start
};

namespace heap_use_detail {

struct Counters {
    std::atomic<bool> watching{false};
    std::atomic<long long> held{0};
    std::atomic<long long> peak{0};
    std::atomic<size_t> largest{0};
};

inline Counters& counters() {
    static Counters c;
    return c;
}

template <typename T>
void raiseTo(std::atomic<T>& slot, T value) {
    T seen = slot.load(std::memory_order_relaxed);
    while (value > seen && !slot.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {}
}

inline void onMalloc(const volatile void*, size_t size) {
    auto& c = counters();
    if (!c.watching.load(std::memory_order_relaxed)) return;
    raiseTo(c.largest, size);
    raiseTo(c.peak,
            c.held.fetch_add(static_cast<long long>(size), std::memory_order_relaxed) + static_cast<long long>(size));
}

inline void onFree(const volatile void* p) {
    auto& c = counters();
    if (!p || !c.watching.load(std::memory_order_relaxed)) return;
    c.held.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
}

}  // namespace heap_use_detail

// Whether heap use can be measured in this build.
inline bool heapUseMeasurable() {
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks && __sanitizer_get_allocated_size &&
        __sanitizer_install_malloc_and_free_hooks(heap_use_detail::onMalloc, heap_use_detail::onFree) != 0;
    return installed;
}

// Runs `work` and answers the heap it used. One measurement at a time.
template <typename Work>
HeapUse heapUseOf(Work&& work) {
    auto& c = heap_use_detail::counters();
    heapUseMeasurable();
    c.held = 0;
    c.peak = 0;
    c.largest = 0;
    c.watching = true;
    std::forward<Work>(work)();
    c.watching = false;
    return {c.largest.load(), static_cast<size_t>(std::max(0LL, c.peak.load()))};
}

}  // namespace tvapp::test
