#include "src/common/json/JSONAllocation.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace common::json::detail {

namespace {

// A document's pieces take a few times its text; the first chunk guesses twice, later ones
// double up to a bound. Pieces larger than a quarter chunk get a chunk of their own.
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

DocumentArena::DocumentArena(size_t chunkSize) noexcept
    : nextChunkSize_(std::min(chunkSize * 2, kMaxChunk)), firstChunkSize_(chunkSize) {}

DocumentArena* DocumentArena::create(size_t inputSize) {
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
    auto* arena = new (chunk) DocumentArena(size);
    arena->cur_ = chunk + roundUp8(sizeof(DocumentArena));
    arena->end_ = chunk + size;
    return arena;
}

void* DocumentArena::allocateSlow(size_t bytes) {
    const size_t header = roundUp8(sizeof(Chunk));
    if (bytes > nextChunkSize_ / 4) {
        auto* c = static_cast<Chunk*>(allocateChunk(header + bytes));
        *c = {chunks_, header + bytes};
        chunks_ = c;
        return reinterpret_cast<char*>(c) + header;
    }
    const size_t size = nextChunkSize_;
    auto* c = static_cast<Chunk*>(allocateChunk(size));
    *c = {chunks_, size};
    chunks_ = c;
    nextChunkSize_ = std::min(size * 2, kMaxChunk);
    char* p = reinterpret_cast<char*>(c) + header;
    cur_ = p + bytes;
    end_ = reinterpret_cast<char*>(c) + size;
    return p;
}

void DocumentArena::finishParse() noexcept {
    const uint64_t delta = made_ - kParseBias;  // modulo 2^64
    if (refs_.fetch_add(delta, std::memory_order_acq_rel) + delta == 0) destroy();
}

void DocumentArena::destroy() noexcept {
    // The arena sits at the start of its first chunk.
    char* keep = firstChunkSize_ <= kSpareLimit ? reinterpret_cast<char*>(this) : nullptr;
    size_t keepSize = keep ? firstChunkSize_ : 0;
    Chunk* c = chunks_;
    char* first = reinterpret_cast<char*>(this);
    this->~DocumentArena();
    if (!keep) std::free(first);
    for (; c;) {
        Chunk* next = c->next;
        if (c->size <= kSpareLimit && c->size > keepSize) {
            std::free(keep);
            keep = reinterpret_cast<char*>(c);
            keepSize = c->size;
        } else {
            std::free(c);
        }
        c = next;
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
