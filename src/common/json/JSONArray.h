#pragma once
// The array the JSON decoder hands out. It behaves as the platform's mutable array, but only
// the decoder makes one: immutable unless the parse asked for mutable collections, in which
// case every mutation advances the mutations counter.
#include <memory>
#include <vector>

#include "platform/foundation/Value.h"

namespace common::json {

namespace detail {
class JSONParser;
}

class JSONArray final : public platform::Array {
    struct Key {
        explicit Key() = default;
    };

public:
    // Only the decoder builds instances; this raises the private-class exception.
    [[noreturn]] static std::shared_ptr<JSONArray> alloc();

    JSONArray(Key, std::vector<platform::Value> items, bool isMutable)
        : platform::Array(std::move(items), isMutable) {}

    std::string className() const override;

    void add(platform::Value v) override;
    void insert(platform::Value v, size_t index) override;
    void removeAt(size_t index) override;
    void replace(size_t index, platform::Value v) override;
    void removeAll() override;

private:
    friend class detail::JSONParser;
    static std::shared_ptr<JSONArray> create(std::vector<platform::Value> items, bool isMutable);
    void checkMutable(const char* selector) const;
    void advance() noexcept;
};

}  // namespace common::json
