#pragma once
// Memory of one decoded document. Internal to src/common/json.
//
// A parse carves its collections (control block, object, members' room and index slots, all
// in one piece) and its string objects from a few large chunks instead of taking a heap block
// for each. Every piece holds a count on the arena, so the chunks are freed when the last
// piece is released, on whatever thread that happens: a value kept from a document keeps the
// document's chunks (texts longer than 15 bytes keep their characters on the heap).
//
// The text objects come in runs (TextTable) that share one count: a text value holds its run,
// so a document's texts cost no control block and no release of their own, and a text kept
// from a document keeps the rest of its run.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ext/atomicity.h>
#include <memory>
#include <new>
#include <string>

namespace common::json::detail {

class DocumentArena {
public:
    // An arena sized for a document of `inputSize` bytes, held by the parse until
    // finishParse().
    static DocumentArena* create(size_t inputSize);
    DocumentArena(const DocumentArena&) = delete;
    DocumentArena& operator=(const DocumentArena&) = delete;

    // The room the next allocation adds after its object, for the object's constructor to
    // find with room(). Parse thread only, like allocate().
    void requestRoom(size_t bytes) noexcept { roomBytes_ = bytes; }
    void* room() const noexcept { return roomAt_; }
    // A piece of `bytes` (plus the requested room), 8-byte aligned; counts one holder.
    void* allocate(size_t bytes) {
        const size_t head = (bytes + 7) & ~size_t(7);
        const size_t total = head + ((roomBytes_ + 7) & ~size_t(7));
        char* p;
        if (static_cast<size_t>(end_ - cur_) >= total) {
            p = cur_;
            cur_ += total;
        } else {
            p = static_cast<char*>(allocateSlow(total));
        }
        ++made_;
        roomAt_ = p + head;
        roomBytes_ = 0;
        return p;
    }

    // The parse lets go: from now on only the pieces still alive hold the arena.
    void finishParse() noexcept;
    // One piece released, from any thread; the last one frees the arena. While the process
    // has a single thread the count needs no atomic operation (as the standard library's own
    // reference counts).
    void release() noexcept {
        if (__gnu_cxx::__is_single_threaded()) {
            const uint64_t left = refs_.load(std::memory_order_relaxed) - 1;
            refs_.store(left, std::memory_order_relaxed);
            if (left == 0) destroy();
        } else if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            destroy();
        }
    }

private:
    struct Chunk {
        Chunk* next;
        size_t size;
    };
    explicit DocumentArena(size_t chunkSize) noexcept;
    void* allocateSlow(size_t bytes);
    void destroy() noexcept;

    // While the parse runs the count carries a bias, and the pieces made are counted without
    // atomics; finishParse() swaps the bias for that number.
    static constexpr uint64_t kParseBias = uint64_t(1) << 62;
    std::atomic<uint64_t> refs_{kParseBias};
    uint64_t made_ = 0;
    char* cur_ = nullptr;
    char* end_ = nullptr;
    Chunk* chunks_ = nullptr;  // extra chunks; the arena itself sits at the start of the first
    size_t nextChunkSize_;
    size_t firstChunkSize_;
    size_t roomBytes_ = 0;
    void* roomAt_ = nullptr;
};

// For std::allocate_shared from a document's arena.
template <class T>
struct ArenaAllocator {
    using value_type = T;

    explicit ArenaAllocator(DocumentArena* a) noexcept : arena(a) {}
    template <class U>
    ArenaAllocator(const ArenaAllocator<U>& o) noexcept : arena(o.arena) {}

    T* allocate(size_t n) { return static_cast<T*>(arena->allocate(n * sizeof(T))); }
    void deallocate(T*, size_t) noexcept { arena->release(); }

    template <class U>
    bool operator==(const ArenaAllocator<U>& o) const noexcept {
        return arena == o.arena;
    }

    DocumentArena* arena;
};

// A run of text objects in one piece of the arena (the room after the table), freed
// together when the last text of the run is released. Parse thread only while it fills.
class TextTable {
public:
    // A table with room for `capacity` texts, which the decoder then adds with add().
    static std::shared_ptr<TextTable> create(DocumentArena& arena, size_t capacity) {
        arena.requestRoom(capacity * sizeof(std::string));
        return std::allocate_shared<TextTable>(ArenaAllocator<TextTable>(&arena), &arena, capacity);
    }
    TextTable(DocumentArena* arena, size_t capacity) noexcept
        : texts_(static_cast<std::string*>(arena->room())), capacity_(capacity) {}
    ~TextTable() {
        for (size_t i = 0; i < count_; ++i) texts_[i].~basic_string();
    }
    TextTable(const TextTable&) = delete;
    TextTable& operator=(const TextTable&) = delete;

    bool full() const noexcept { return count_ == capacity_; }
    // A new text made from `args` (std::string's constructor arguments); the table must not
    // be full.
    template <class... Args>
    std::string* add(Args&&... args) {
        std::string* text = new (texts_ + count_) std::string(std::forward<Args>(args)...);
        ++count_;
        return text;
    }

private:
    std::string* texts_;
    size_t count_ = 0;
    size_t capacity_;
};

}  // namespace common::json::detail
