#pragma once
// Memory of one decoded document. Internal to src/common/json.
//
// A parse carves its collections (object, members' room and index slots, all in one piece; a
// room larger than a quarter chunk on the heap) and its string objects from a few large chunks
// instead of taking a heap block for each. The text objects come in runs (TextTable).
//
// An immutable document is released whole. Its pieces count on the chunk they sit in (each
// chunk begins with a count), and links inside the tree hold no count: a value or Ref a caller
// keeps on any piece keeps the whole document. A document is built from its leaves up, so a
// piece only links to pieces made before it, in its own chunk or an earlier one; each chunk
// holds one count on the chunk before it, so no chunk can be reached once its count is gone,
// and the first chunk's last holder frees the document without reading the tree: it destroys
// only the texts whose characters went to the heap (listed as they are made) and releases the
// texts of other documents the token cache lent it.
//
// A mutable document's containers can take foreign values and lose members, so each of its
// pieces counts on its own (a run of texts shares one count) and holds a count on the arena,
// whose last one frees the chunks.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ext/atomicity.h>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace common::json {
class JSONArray;
class JSONDictionary;
}  // namespace common::json

namespace common::json::detail {

class DocumentArena;
class JSONParser;
class TextTable;

// The head of a chunk. In an immutable document it counts the holders of the pieces in the
// chunk, and holds one count on the chunk before it (the first chunk: on the arena) while it
// has any.
class Chunk final : public platform::SharedText::Group {
public:
    Chunk(platform::DocumentPass pass, DocumentArena* arena, Chunk* previous, size_t size) noexcept
        : Group(pass, &Chunk::lastHolderGone), arena_(arena), previous_(previous), size_(size) {}
    // The chunk whose count is `count`.
    static Chunk* holding(const platform::RefCount* count) noexcept {
        return static_cast<Chunk*>(reinterpret_cast<Group*>(const_cast<platform::RefCount*>(count)));
    }
    // The chunk a piece of an immutable document counts on.
    static Chunk* of(const platform::CountedObject* piece) noexcept {
        const char* count = reinterpret_cast<const char*>(piece) + platform::CountedObject::countOffset(piece);
        return holding(reinterpret_cast<const platform::RefCount*>(count));
    }
    // Its count reached zero: nothing can reach its pieces any more.
    static void lastHolderGone(Group* group) noexcept;

    Chunk* previous() const noexcept { return previous_; }
    size_t size() const noexcept { return size_; }

private:
    DocumentArena* arena_;
    Chunk* previous_;  // made before this one; null for the first
    size_t size_;
};

class DocumentArena : private platform::DocumentArenaBase {
public:
    // An arena sized for a document of `inputSize` bytes, held by the parse until
    // finishParse(). `whole`: the document is immutable, released whole (see above).
    static DocumentArena* create(size_t inputSize, bool whole);
    DocumentArena(const DocumentArena&) = delete;
    DocumentArena& operator=(const DocumentArena&) = delete;

    bool whole() const noexcept { return whole_; }
    // The room the next allocation adds after its object, for the object's constructor to
    // find with room(). A room that may leave the chunk (a collection's) goes to a heap block
    // of its own when large. Parse thread only, like allocate().
    void requestRoom(size_t bytes, bool mayLeaveChunk) noexcept {
        roomBytes_ = bytes;
        roomMayLeave_ = mayLeaveChunk;
    }
    void* room() const noexcept { return roomAt_; }
    // The chunk of the latest allocation.
    Chunk* chunk() const noexcept { return last_; }
    // A piece of `bytes` (plus the requested room), 8-byte aligned; in a mutable document it
    // counts one holder of the arena.
    void* allocate(size_t bytes) {
        const size_t head = (bytes + 7) & ~size_t(7);
        const size_t total = head + ((roomBytes_ + 7) & ~size_t(7));
        char* p;
        if (static_cast<size_t>(end_ - cur_) >= total) {
            p = cur_;
            cur_ += total;
            roomAt_ = p + head;
        } else {
            p = static_cast<char*>(allocateSlow(head, total));
        }
        made_ += whole_ ? 0 : 1;
        roomBytes_ = 0;
        return p;
    }

    // A text of the immutable document whose characters are on the heap, destroyed with it.
    // The list lives in the arena, so it costs no heap block of its own. Should the list fail
    // to grow, the text is emptied (its characters freed) before the failure goes on.
    void keepHeapText(std::string* text) {
        if (heapTexts_ == nullptr || heapTexts_->count == HeapTexts::kCapacity) addHeapTexts(text);
        heapTexts_->texts[heapTexts_->count++] = text;
    }
    // A text of another document that this one links to, held as long as this one.
    void keepForeign(const platform::Value& text) { foreign_.push_back(text); }

    // The parse lets go: from now on only the pieces still alive hold the arena.
    void finishParse() noexcept;
    // One holder released, from any thread; the last one frees the arena. While the process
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
    // The decoder's pieces, which place texts, count on chunks and link without counts.
    friend class JSONParser;
    friend class TextTable;
    friend class common::json::JSONArray;
    friend class common::json::JSONDictionary;
    // The pass to the values' document memory (platform::DocumentPass), for those pieces only.
    static platform::DocumentPass pass() noexcept { return DocumentArenaBase::pass(); }

    DocumentArena(Chunk* first, size_t chunkSize, bool whole) noexcept;
    ~DocumentArena() = default;
    // A block of the list of heap texts, in the arena.
    struct HeapTexts {
        static constexpr size_t kCapacity = 254;
        HeapTexts* previous;
        size_t count;
        std::string* texts[kCapacity];
    };
    void addHeapTexts(std::string* text);
    void* allocateSlow(size_t head, size_t total);
    void openChunk(size_t bytes);
    void destroy() noexcept;

    // While the parse runs the count carries a bias, and the holders made are counted without
    // atomics; finishParse() swaps the bias for that number.
    static constexpr uint64_t kParseBias = uint64_t(1) << 62;
    std::atomic<uint64_t> refs_{kParseBias};
    uint64_t made_ = 0;
    char* cur_ = nullptr;
    char* end_ = nullptr;
    Chunk* last_;  // the chunk allocations come from; the arena sits in the first, after its head
    size_t nextChunkSize_;
    size_t roomBytes_ = 0;
    void* roomAt_ = nullptr;
    bool roomMayLeave_ = false;
    bool whole_;
    HeapTexts* heapTexts_ = nullptr;  // the latest block
    std::vector<platform::Value> foreign_;
    std::vector<void*> heapRooms_;  // rooms that left their chunk
};

// A collection's count reached zero. In an immutable document that count is its chunk's, which
// frees the chunk's pieces with it; otherwise `destroyPiece` runs the collection's destructor and
// its piece goes back to the arena.
template <class DestroyPiece>
void collectionLastHolderGone(const platform::CountedObject* piece, DocumentArena* arena, bool whole,
                              DestroyPiece destroyPiece) noexcept {
    if (whole) {
        Chunk::lastHolderGone(Chunk::of(piece));
        return;
    }
    destroyPiece();
    arena->release();
}

// A run of texts in one piece of the arena (the room after the table). In a mutable document
// they share the table's count and are freed when the last holder of any of them goes; in an
// immutable one they count on their chunk. Parse thread only while it fills.
class TextTable final : public platform::SharedText::Group {
public:
    // A table with room for `capacity` texts, which the decoder then adds with add().
    static TextTable* create(DocumentArena& arena, size_t capacity) {
        arena.requestRoom(capacity * sizeof(platform::SharedText), false);
        void* at = arena.allocate(sizeof(TextTable));
        return new (at) TextTable(&arena, capacity);
    }
    TextTable(const TextTable&) = delete;
    TextTable& operator=(const TextTable&) = delete;

    bool full() const noexcept { return count_ == capacity_; }
    // The count the texts are held by.
    const Group* counter() const noexcept { return counter_; }
    // A new text made from `args` (std::string's constructor arguments); the table must not
    // be full. The text holds no count yet.
    template <class... Args>
    platform::SharedText* add(Args&&... args) {
        platform::SharedText* text = platform::SharedText::placeInGroup(DocumentArena::pass(), texts_ + count_,
                                                                        counter_, std::forward<Args>(args)...);
        ++count_;
        return text;
    }

private:
    TextTable(DocumentArena* arena, size_t capacity) noexcept
        : Group(DocumentArena::pass(), &TextTable::destroy),
          arena_(arena),
          counter_(arena->whole() ? static_cast<const Group*>(arena->chunk()) : this),
          texts_(static_cast<platform::SharedText*>(arena->room())),
          capacity_(capacity) {}
    ~TextTable() {
        for (size_t i = 0; i < count_; ++i) texts_[i].~SharedText();
    }
    // Mutable documents only: the last holder of the table's texts went.
    static void destroy(Group* group) noexcept {
        auto* table = static_cast<TextTable*>(group);
        DocumentArena* arena = table->arena_;
        table->~TextTable();
        arena->release();
    }

    DocumentArena* arena_;
    const Group* counter_;
    platform::SharedText* texts_;
    size_t count_ = 0;
    size_t capacity_;
};

}  // namespace common::json::detail
