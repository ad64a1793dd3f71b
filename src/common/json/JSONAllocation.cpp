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

}  // namespace

DocumentArena::DocumentArena(size_t chunkSize) noexcept : nextChunkSize_(std::min(chunkSize * 2, kMaxChunk)) {}

DocumentArena* DocumentArena::create(size_t inputSize) {
    const size_t size = std::clamp(inputSize * 2, kMinChunk, kMaxChunk);
    char* chunk = static_cast<char*>(allocateChunk(size));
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
    for (Chunk* c = chunks_; c;) {
        Chunk* next = c->next;
        std::free(c);
        c = next;
    }
    this->~DocumentArena();
    std::free(this);
}

}  // namespace common::json::detail
