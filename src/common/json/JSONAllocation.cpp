#include "src/common/json/JSONAllocation.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "platform/foundation/Sanitizers.h"

namespace common::json::detail {

namespace {

// A document's pieces take a few times its text; the first chunk guesses twice, later ones
// double up to a bound. A collection's room larger than a quarter chunk gets a heap block of
// its own.
constexpr size_t kMinChunk = 4096;
constexpr size_t kMaxChunk = size_t(4) << 20;

constexpr size_t roundUp8(size_t n) { return (n + 7) & ~size_t(7); }

void* allocateChunk(size_t bytes) {
    void* p = std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    return p;
}

// Each thread keeps the largest chunk of the last arena it freed (up to a bound) for the next
// arena it makes: a thread that decodes document after document then neither goes back to
// the C library for its chunks (which returned and took back the same pages from the system,
// each page faulted in again, for documents of some hundred kilobytes and up) nor starts on
// cold memory. Chunks of every size the arena makes are kept. The slot is plain data,
// readable until the thread is gone; the guard frees the chunk when the thread ends.
constexpr size_t kSpareLimit = kMaxChunk;
// Under AddressSanitizer no chunk is kept: each goes back to the C library, whose freed memory
// the sanitizer keeps from reuse for a while, so a piece read after its document was freed (a
// text's reference from Value::str() kept too long) is reported instead of reading the text of
// the thread's next document.
constexpr bool kKeepsSpare = !TVAPP_ADDRESS_SANITIZER;

struct SpareSlot {
    char* chunk;
    size_t size;
    bool closed;  // the thread is ending: chunks are freed, not kept
};
thread_local SpareSlot tSpare{};

struct SpareGuard {
    ~SpareGuard() {
        std::free(tSpare.chunk);
        tSpare = {nullptr, 0, true};
    }
};
thread_local SpareGuard tSpareGuard;

}  // namespace

void Chunk::lastHolderGone(Group* group) noexcept {
    auto* chunk = static_cast<Chunk*>(group);
    if (chunk->previous_) chunk->previous_->release();
    else chunk->arena_->release();
}

DocumentArena::DocumentArena(Chunk* first, size_t chunkSize, bool whole) noexcept
    : last_(first), nextChunkSize_(std::min(chunkSize * 2, kMaxChunk)), whole_(whole) {}

DocumentArena* DocumentArena::create(size_t inputSize, bool whole) {
    size_t size = std::clamp(inputSize * 2, kMinChunk, kMaxChunk);
    char* chunk;
    if (tSpare.chunk && tSpare.size >= size) {
        chunk = tSpare.chunk;
        size = tSpare.size;
        tSpare.chunk = nullptr;
        tSpare.size = 0;
    } else {
        chunk = static_cast<char*>(allocateChunk(size));
    }
    char* at = chunk + roundUp8(sizeof(Chunk));
    auto* first = new (chunk) Chunk(pass(), reinterpret_cast<DocumentArena*>(at), nullptr, size);
    auto* arena = new (at) DocumentArena(first, size, whole);
    arena->cur_ = at + roundUp8(sizeof(DocumentArena));
    arena->end_ = chunk + size;
    if (whole) {
        arena->made_ = 1;  // the first chunk's hold on the arena
        first->retain();   // the parse's, on the chunk it fills
    }
    return arena;
}

// A chunk after the current one, which holds it from now on in the parse's place.
void DocumentArena::openChunk(size_t bytes) {
    const size_t header = roundUp8(sizeof(Chunk));
    const size_t size = std::max(nextChunkSize_, header + bytes);
    auto* c = new (allocateChunk(size)) Chunk(pass(), this, last_, size);
    if (whole_) c->retain();
    last_ = c;
    cur_ = reinterpret_cast<char*>(c) + header;
    end_ = reinterpret_cast<char*>(c) + size;
    nextChunkSize_ = std::min(nextChunkSize_ * 2, kMaxChunk);
}

void DocumentArena::addHeapTexts(std::string* text) {
    requestRoom(0, false);
    HeapTexts* block;
    try {
        block = static_cast<HeapTexts*>(allocate(sizeof(HeapTexts)));  // immutable documents only: counts nothing
    } catch (...) {
        std::destroy_at(text);
        new (text) std::string();
        throw;
    }
    block->previous = heapTexts_;
    block->count = 0;
    heapTexts_ = block;
}

void* DocumentArena::allocateSlow(size_t head, size_t total) {
    if (roomMayLeave_ && total - head > nextChunkSize_ / 4) {
        // A large room goes to a heap block of its own: its object stays with the others.
        void* room = allocateChunk(total - head);
        try {
            heapRooms_.push_back(room);
        } catch (...) {
            std::free(room);
            throw;
        }
        if (static_cast<size_t>(end_ - cur_) < head) openChunk(head);
        char* p = cur_;
        cur_ += head;
        roomAt_ = room;
        return p;
    }
    openChunk(total);
    char* p = cur_;
    cur_ += total;
    roomAt_ = p + head;
    return p;
}

void DocumentArena::finishParse() noexcept {
    Chunk* last = last_;
    const bool whole = whole_;
    const uint64_t delta = made_ - kParseBias;  // modulo 2^64
    if (refs_.fetch_add(delta, std::memory_order_acq_rel) + delta == 0) destroy();
    else if (whole) last->release();  // the parse's hold
}

void DocumentArena::destroy() noexcept {
    for (HeapTexts* block = heapTexts_; block; block = block->previous)
        for (size_t i = 0; i < block->count; ++i) std::destroy_at(block->texts[i]);
    for (void* room : heapRooms_) std::free(room);
    Chunk* c = last_;
    this->~DocumentArena();  // lets go of the texts of other documents
    // The first chunk (holding the arena) comes last; the largest chunk within the bound is
    // kept for the thread's next arena.
    char* keep = nullptr;
    size_t keepSize = 0;
    while (c) {
        Chunk* previous = c->previous();
        const size_t size = c->size();
        if (kKeepsSpare && size <= kSpareLimit && size > keepSize) {
            std::free(keep);
            keep = reinterpret_cast<char*>(c);
            keepSize = size;
        } else {
            std::free(c);
        }
        c = previous;
    }
    if (!keep) return;
    (void)&tSpareGuard;  // frees the spare when this thread ends
    if (tSpare.closed || (tSpare.chunk && tSpare.size >= keepSize)) {
        std::free(keep);
        return;
    }
    std::free(tSpare.chunk);
    tSpare.chunk = keep;
    tSpare.size = keepSize;
}

}  // namespace common::json::detail
