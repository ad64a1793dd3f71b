#pragma once
// NSNotificationCenter counterpart. Notifications are delivered synchronously on the posting
// thread, to matching observers in the order they registered. An observer lives as long as its
// token: the token's destructor (or remove()) takes it off. Thread-safe; an observer may remove
// itself or others during a delivery, and one removed before its turn is not called.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace platform {

struct Notification {
    std::string name;
    ObjectRef object;
    DictRef userInfo;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;
    struct Registry;

    // Removes its observer when destroyed. Movable; a default one holds nothing.
    class Token {
    public:
        Token() = default;
        Token(Token&& other) noexcept;
        Token& operator=(Token&& other) noexcept;
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        ~Token();
        void remove();
        bool isActive() const;

    private:
        friend class NotificationCenter;
        Token(std::weak_ptr<Registry> registry, uint64_t id) : registry_(std::move(registry)), id_(id) {}
        std::weak_ptr<Registry> registry_;
        uint64_t id_ = 0;
    };

    static NotificationCenter& defaultCenter();
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // `name` empty: any name. `object` null: any sender; otherwise only notifications posted
    // with that very object (held weakly: once it is gone the observer matches nothing).
    [[nodiscard]] Token addObserver(std::string_view name, const ObjectRef& object, Callback callback);
    void removeObserver(Token& token) { token.remove(); }

    void post(std::string_view name, const ObjectRef& object = nullptr, const DictRef& userInfo = nullptr);
    void post(const Notification& notification);

private:
    std::shared_ptr<Registry> registry_;
};

}  // namespace platform
