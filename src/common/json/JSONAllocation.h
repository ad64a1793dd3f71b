#pragma once
// One heap block for a decoded collection: the shared object's control block, the object and
// its members' room. Internal to src/common/json.
#include <cstddef>
#include <new>

namespace common::json::detail {

// Room wanted beyond the object, and where the allocator put it.
struct TrailingRoom {
    size_t bytes = 0;
    void* at = nullptr;
};

// For std::allocate_shared: allocate() adds the request's bytes after the control block and
// records where they start, before the object is constructed (the object's constructor reads
// it). The request is only used during that one allocation.
template <class T>
struct TrailingAllocator {
    using value_type = T;

    explicit TrailingAllocator(TrailingRoom* r) noexcept : room(r) {}
    template <class U>
    TrailingAllocator(const TrailingAllocator<U>& o) noexcept : room(o.room) {}

    T* allocate(size_t n) {
        const size_t head = (n * sizeof(T) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
        char* p = static_cast<char*>(::operator new(head + room->bytes));
        room->at = p + head;
        return reinterpret_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { ::operator delete(static_cast<void*>(p)); }

    template <class U>
    bool operator==(const TrailingAllocator<U>& o) const noexcept {
        return room == o.room;
    }

    TrailingRoom* room;
};

}  // namespace common::json::detail
