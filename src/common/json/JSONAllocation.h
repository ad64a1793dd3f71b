#pragma once
// Memory of one decoded document. Internal to src/common/json.
//
// A parse carves its collections (object, members' room and index slots, all in one piece) and its string objects from
// a few large chunks instead of taking a heap block for each. Every piece holds a count on the arena, so the chunks are
// freed when the last piece is released, on whatever thread that happens: a value kept from a document keeps the
// document's chunks (texts longer than 15 bytes keep their characters on the heap).
//
// The text objects come in runs (TextTable) that share one count: a text value holds its run,
// so a document's texts cost no count and no release of their own, and a text kept from a
// document keeps the rest of its run.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ext/atomicity.h>
#include <memory>
#include <new>
#include <string>

#include "platform/foundation/Value.h"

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

// A run of texts in one piece of the arena (the room after the table), counted together and
// freed when the last holder of any of them goes. Parse thread only while it fills.
class TextTable final : public platform::SharedText::Group {
public:
    // A table with room for `capacity` texts, which the decoder then adds with add().
    static platform::Ref<TextTable> create(DocumentArena& arena, size_t capacity) {
        arena.requestRoom(capacity * sizeof(platform::SharedText));
        return platform::Ref<TextTable>(new (arena.allocate(sizeof(TextTable))) TextTable(&arena, capacity));
    }
    TextTable(const TextTable&) = delete;
    TextTable& operator=(const TextTable&) = delete;

    bool full() const noexcept { return count_ == capacity_; }
    // A new text made from `args` (std::string's constructor arguments); the table must not
    // be full. The text holds no count yet.
    template <class... Args>
    platform::SharedText* add(Args&&... args) {
        platform::SharedText* text =
            platform::SharedText::placeInGroup(texts_ + count_, this, std::forward<Args>(args)...);
        ++count_;
        return text;
    }

private:
    TextTable(DocumentArena* arena, size_t capacity) noexcept
        : Group(&TextTable::destroy),
          arena_(arena),
          texts_(static_cast<platform::SharedText*>(arena->room())),
          capacity_(capacity) {}
    ~TextTable() {
        for (size_t i = 0; i < count_; ++i) texts_[i].~SharedText();
    }
    static void destroy(Group* group) noexcept {
        auto* table = static_cast<TextTable*>(group);
        DocumentArena* arena = table->arena_;
        table->~TextTable();
        arena->release();
    }

    DocumentArena* arena_;
    platform::SharedText* texts_;
    size_t count_ = 0;
    size_t capacity_;
};

}  // namespace common::json::detail
