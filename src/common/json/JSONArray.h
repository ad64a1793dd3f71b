#pragma once
// The array the JSON decoder hands out. It behaves as the platform's mutable array, but only
// the decoder makes one: immutable unless the parse asked for mutable collections, in which
// case every mutation advances the mutations counter.
#include <memory>

#include "platform/foundation/Value.h"

namespace common::json {

namespace detail {
class JSONParser;
class DocumentArena;
}  // namespace detail

class JSONArray final : public platform::Array {
    struct Key {
        explicit Key() = default;
    };

public:
    // Only the decoder builds instances; this raises the private-class exception.
    [[noreturn]] static platform::Ref<JSONArray> alloc();

    JSONArray(Key, detail::DocumentArena* arena, size_t count, bool isMutable) noexcept;

    std::string className() const override;

    void add(platform::Value v) override;
    void insert(platform::Value v, size_t index) override;
    void removeAt(size_t index) override;
    void replace(size_t index, platform::Value v) override;
    void removeAll() override;

private:
    friend class detail::JSONParser;
    // An empty array allocated in one piece of the document's arena with room for `count`
    // members, which the decoder then appends with appendParsed().
    static platform::Ref<JSONArray> create(detail::DocumentArena& arena, size_t count, bool isMutable);
    // The last holder of the array went (of its chunk, in an immutable document).
    void destroy() noexcept override;
    // In an immutable document a member is a link that holds no count (see JSONAllocation.h).
    void appendParsed(platform::Value&& v, platform::DocumentPass pass) noexcept {
        platform::Value* item = new (items_ + count_++) platform::Value(std::move(v));
        if (whole_) item->releaseAsLink(pass);
    }
    void checkMutable(const char* selector) const;
    void advance() noexcept;

    detail::DocumentArena* arena_;
    bool whole_;  // a piece of an immutable document, counted on its chunk
};

}  // namespace common::json
