#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"

namespace platform {

struct NotificationCenter::Registry {
    struct Entry {
        uint64_t id;
        std::string name;
        bool anyObject;
        std::weak_ptr<Object> object;
        const Object* objectAddress = nullptr;  // compared only while `object` has not expired
        Callback callback;
        std::atomic<bool> active{true};
    };
    // Guards entries and nextId only; never held while a callback runs.
    platform::Mutex m;
    std::vector<std::shared_ptr<Entry>> entries GUARDED_BY(m);  // registration order
    uint64_t nextId GUARDED_BY(m) = 1;

    void remove(uint64_t id) {
        std::shared_ptr<Entry> dropped;  // its callback is released outside the lock
        {
            platform::MutexLock lock(m);
            auto it = std::find_if(entries.begin(), entries.end(),
                                   [&](const std::shared_ptr<Entry>& e) { return e->id == id; });
            if (it == entries.end()) return;
            dropped = std::move(*it);
            entries.erase(it);
        }
        dropped->active = false;
    }
};

NotificationCenter::Token::Token(Token&& other) noexcept : registry_(std::move(other.registry_)), id_(other.id_) {
    other.id_ = 0;
}

NotificationCenter::Token& NotificationCenter::Token::operator=(Token&& other) noexcept {
    if (this != &other) {
        remove();
        registry_ = std::move(other.registry_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

NotificationCenter::Token::~Token() { remove(); }

void NotificationCenter::Token::remove() {
    if (id_ == 0) return;
    if (auto r = registry_.lock()) r->remove(id_);
    id_ = 0;
    registry_.reset();
}

bool NotificationCenter::Token::isActive() const { return id_ != 0 && !registry_.expired(); }

NotificationCenter& NotificationCenter::defaultCenter() {
    static NoDestructor<NotificationCenter> center;  // lives as long as the process
    return *center;
}

NotificationCenter::NotificationCenter() : registry_(std::make_shared<Registry>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter::Token NotificationCenter::addObserver(std::string_view name, const ObjectRef& object,
                                                          Callback callback) {
    auto e = std::make_shared<Registry::Entry>();
    e->name = std::string(name);
    e->anyObject = !object;
    e->object = object;
    e->objectAddress = object.get();
    e->callback = std::move(callback);
    platform::MutexLock lock(registry_->m);
    e->id = registry_->nextId++;
    registry_->entries.push_back(e);
    return Token(registry_, e->id);
}

void NotificationCenter::post(std::string_view name, const ObjectRef& object, const DictRef& userInfo) {
    post(Notification{std::string(name), object, userInfo});
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Registry::Entry>> targets;
    {
        platform::MutexLock lock(registry_->m);
        for (const auto& e : registry_->entries) {
            if (!e->name.empty() && e->name != notification.name) continue;
            // No strong reference is taken here: one taken while another thread lets the object
            // go would make this post its last holder, freeing it under the lock (and its own
            // observer's token would then come back for the lock). The posted object is alive,
            // so an observer whose object still lives at that address observes that object.
            if (!e->anyObject && (e->objectAddress != notification.object.get() || e->object.expired())) continue;
            targets.push_back(e);
        }
    }
    for (const auto& e : targets) {
        // Removed by an earlier observer of this same delivery.
        if (!e->active.load()) continue;
        if (e->callback) e->callback(notification);
    }
}

}  // namespace platform
