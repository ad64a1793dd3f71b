#pragma once
// The dictionary the JSON decoder hands out. Entries keep document (insertion) order; look-ups
// go through an open-addressing index whose capacity comes from a table of primes, about a
// third above the count. Immutable unless the parse asked for mutable collections.
//
// An immutable one of at most kLinearMaxCount entries (most objects of a reply) is built
// without the index: a scan of a few keys costs less than hashing and probing, and the
// dictionary is never changed, so it never needs one. It still reports the capacity of its
// count.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace common::json {

namespace detail {
class JSONParser;
class DocumentArena;

// A text of at most kInlineTextWidth bytes lives inside its std::string. Where that many bytes
// can be read from it, it is copied at that fixed width and then cut to length: the compiler
// inlines a copy of a known size, where a copy of the text's own length calls the C library.
inline constexpr size_t kInlineTextWidth = 15;
inline bool copiesAtInlineWidth(size_t length, size_t readable) {
    return length <= kInlineTextWidth && readable >= kInlineTextWidth;
}
}  // namespace detail

class JSONDictionary final : public platform::Dictionary {
    struct Key {
        explicit Key() = default;
    };

public:
    // Only the decoder builds instances; this raises the private-class exception.
    [[noreturn]] static platform::Ref<JSONDictionary> alloc();
    // The index capacity for a number of entries (0 for none).
    static uint32_t capacityForCount(size_t count);
    static constexpr size_t kLinearMaxCount = 12;

    JSONDictionary(Key, detail::DocumentArena* arena, size_t count, uint32_t capacity, bool indexed,
                   bool isMutable) noexcept;
    ~JSONDictionary() override;
    JSONDictionary(const JSONDictionary&) = delete;
    JSONDictionary& operator=(const JSONDictionary&) = delete;

    std::string className() const override;

    const platform::Value* find(std::string_view key) const override;
    // A key whose view has no data pointer stands for nil.
    void set(std::string_view key, platform::Value v) override;
    void remove(std::string_view key) override;
    void removeAll() override;

    uint32_t capacity() const noexcept { return tableSize_; }
    // Whether look-ups go through the hash index (false: a scan of the entries).
    bool indexed() const noexcept { return slots_ != nullptr; }

private:
    friend class detail::JSONParser;
    struct Slot {
        uint32_t hash;
        uint32_t pos;  // position in entries_ plus one; 0 marks an empty slot
    };

    // A dictionary allocated in one piece of the document's arena with its entries' room and
    // index for `count` entries, which the decoder then adds with claimParsed() and
    // appendParsed().
    static platform::Ref<JSONDictionary> create(detail::DocumentArena& arena, size_t count, bool isMutable);
    // The last holder of the dictionary went (of its chunk, in an immutable document).
    void destroy() noexcept override;
    // Claims the slot of a decoded key for the entry the caller appends next and answers
    // true; for a repeated key answers false with the position of its entry, which keeps its
    // place and takes the new value.
    bool claimParsed(uint32_t hash, const char* key, size_t keyLength, size_t& existing) noexcept {
        uint32_t i = home(hash);
        for (;;) {
            Slot& s = slots_[i];
            if (!s.pos) break;
            if (s.hash == hash) {
                const Entry& e = entries_[s.pos - 1];
                if (e.key.size() == keyLength && std::memcmp(e.key.data(), key, keyLength) == 0) {
                    existing = s.pos - 1;
                    return false;
                }
            }
            i = next(i);
        }
        slots_[i] = {hash, static_cast<uint32_t>(count_ + 1)};
        return true;
    }
    // `readable` bytes from `key` on may be read (at least keyLength). In an immutable
    // document the value is a link that holds no count, and a key with its characters on the
    // heap is listed for the document to destroy (see JSONAllocation.h).
    void appendParsed(const char* key, size_t keyLength, size_t readable, platform::Value&& v,
                      platform::DocumentPass pass) {
        Entry* e;
        if (detail::copiesAtInlineWidth(keyLength, readable)) {
            e = new (entries_ + count_) Entry(std::string_view(key, detail::kInlineTextWidth), std::move(v));
            e->key.resize(keyLength);
        } else {
            e = new (entries_ + count_) Entry(std::string_view(key, keyLength), std::move(v));
        }
        ++count_;
        if (whole_) {
            e->value.releaseAsLink(pass);
            if (keyLength > detail::kInlineTextWidth) keepHeapKey(e->key);
        }
    }
    // A repeated key's entry takes the new value.
    void replaceParsed(Entry& e, platform::Value&& v, platform::DocumentPass pass) noexcept {
        if (!whole_) {
            e.value = std::move(v);
            return;
        }
        new (&e.value) platform::Value(std::move(v));  // the old link held nothing
        e.value.releaseAsLink(pass);
    }
    // The same without the index: a repeated key keeps its place and takes the new value.
    // `seen` gathers a bit per key (keyBit) so that only a key that may repeat one is looked for.
    void addParsedScanning(const char* key, size_t keyLength, size_t readable, platform::Value&& v, uint64_t& seen,
                           platform::DocumentPass pass) {
        const uint64_t bit = keyBit(key, keyLength);
        if (seen & bit) {
            if (Entry* e = scan(key, keyLength)) {
                replaceParsed(*e, std::move(v), pass);
                return;
            }
        }
        seen |= bit;
        appendParsed(key, keyLength, readable, std::move(v), pass);
    }
    static uint64_t keyBit(const char* key, size_t n) noexcept {
        const unsigned mix = n ? static_cast<unsigned char>(key[0]) + 3u * static_cast<unsigned char>(key[n - 1]) : 0u;
        return uint64_t(1) << ((n * 7 + mix) & 63);
    }
    Entry* scan(const char* key, size_t n) const noexcept;
    void keepHeapKey(std::string& key);

    void checkMutable(const char* selector) const;
    void advance() noexcept;
    uint32_t home(uint32_t hash) const noexcept {
        // hash mod tableSize_ through a multiplication (tableSize_ is not 0 here)
        const uint64_t low = modMagic_ * hash;
        return static_cast<uint32_t>((static_cast<__uint128_t>(low) * tableSize_) >> 64);
    }
    uint32_t next(uint32_t i) const noexcept { return i + 1 == tableSize_ ? 0 : i + 1; }
    // Slot holding the key, or tableSize_ when missing.
    uint32_t findSlot(uint32_t hash, std::string_view key) const noexcept;
    void placeAt(uint32_t hash, uint32_t pos) noexcept;  // first empty slot from the key's home
    void resize(uint32_t capacity);

    Slot* slots_;             // in the object's own piece until the table grows; null without an index
    uint32_t tableSize_ = 0;  // the index's capacity, from the table of primes
    bool ownsSlots_ = false;  // slots_ is a heap block of its own
    uint64_t modMagic_ = 0;   // for the remainder by tableSize_ without a division
    detail::DocumentArena* arena_;
    bool whole_;  // a piece of an immutable document, counted on its chunk
};

}  // namespace common::json
