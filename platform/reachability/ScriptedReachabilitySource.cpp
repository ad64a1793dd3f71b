/*
 * Holds hand-set flags under one mutex and answers flags() by the target's key, falling back to
 * the default flags. Each watch adds a shared Watcher to the list. Every setter changes its state,
 * releases the lock and then posts each watcher's callback to that watcher's loop in its mode. The
 * returned ScriptedWatch clears the watcher's alive flag and, while the source still exists,
 * removes the watcher from the list.
 */
#include "platform/reachability/ScriptedReachabilitySource.h"

#include <algorithm>
#include <atomic>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/reachability/NetworkReachability.h"

namespace platform::reachability {

struct ScriptedReachabilitySource::Watcher {
    RunLoop* loop = nullptr;
    std::string mode;
    std::function<void()> changed;
    // Cleared by the watch's destructor. A callback that was already posted checks this flag, so
    // none fires after its watch is gone.
    std::atomic<bool> alive{true};
};

namespace {

class ScriptedWatch : public ReachabilityWatch {
public:
    ScriptedWatch(std::weak_ptr<ScriptedReachabilitySource> source,
                  std::shared_ptr<ScriptedReachabilitySource::Watcher> watcher,
                  std::function<void(const std::shared_ptr<ScriptedReachabilitySource::Watcher>&)> remove)
        : source_(std::move(source)), watcher_(std::move(watcher)), remove_(std::move(remove)) {}
    ~ScriptedWatch() override {
        watcher_->alive = false;
        // The source may already be destroyed, and then there is no list to remove the watcher
        // from.
        if (source_.lock()) remove_(watcher_);
    }

private:
    std::weak_ptr<ScriptedReachabilitySource> source_;
    std::shared_ptr<ScriptedReachabilitySource::Watcher> watcher_;
    std::function<void(const std::shared_ptr<ScriptedReachabilitySource::Watcher>&)> remove_;
};

}  // namespace

std::shared_ptr<ScriptedReachabilitySource> ScriptedReachabilitySource::create() {
    return std::shared_ptr<ScriptedReachabilitySource>(new ScriptedReachabilitySource());
}

void ScriptedReachabilitySource::setFlags(const std::string& key, uint32_t flags) {
    {
        platform::MutexLock lock(m_);
        flags_[key] = flags;
    }
    notifyAll();
}

void ScriptedReachabilitySource::setDefaultFlags(uint32_t flags) {
    {
        platform::MutexLock lock(m_);
        defaultFlags_ = flags;
    }
    notifyAll();
}

void ScriptedReachabilitySource::setReadable(bool readable) {
    {
        platform::MutexLock lock(m_);
        readable_ = readable;
    }
    notifyAll();
}

bool ScriptedReachabilitySource::flags(const ReachabilityTarget& target, uint32_t& out) {
    platform::MutexLock lock(m_);
    // Set before the readable check, so a failed read still leaves 0 in out.
    out = 0;
    if (!readable_) return false;
    auto it = flags_.find(target.key());
    out = it != flags_.end() ? it->second : defaultFlags_;
    return true;
}

std::unique_ptr<ReachabilityWatch> ScriptedReachabilitySource::watch(RunLoop& loop, std::string_view mode,
                                                                     std::function<void()> changed) {
    // An empty callback gets no watch at all and is never counted by watchCount().
    if (!changed) return nullptr;
    auto w = std::make_shared<Watcher>();
    w->loop = &loop;
    w->mode = std::string(mode);
    w->changed = std::move(changed);
    {
        platform::MutexLock lock(m_);
        watchers_.push_back(w);
    }
    // The handle is weak so the watch does not keep the source alive. shared_from_this needs
    // shared ownership, which the private constructor leaves to create().
    std::weak_ptr<ScriptedReachabilitySource> self = shared_from_this();
    return std::make_unique<ScriptedWatch>(self, w, [self](const std::shared_ptr<Watcher>& gone) {
        if (auto s = self.lock()) {
            platform::MutexLock lock(s->m_);
            s->watchers_.erase(std::remove(s->watchers_.begin(), s->watchers_.end(), gone), s->watchers_.end());
        }
    });
}

size_t ScriptedReachabilitySource::watchCount() const {
    platform::MutexLock lock(m_);
    return watchers_.size();
}

void ScriptedReachabilitySource::notifyAll() {
    // Posted while the watch list is locked: a watch still listed has a live loop.
    platform::MutexLock lock(m_);
    for (const auto& w : watchers_) {
        // The posted task holds only a weak reference, so a queued callback does not keep a
        // removed watcher alive.
        std::weak_ptr<Watcher> weak = w;
        w->loop->post(
            [weak] {
                auto watcher = weak.lock();
                if (watcher && watcher->alive) watcher->changed();
            },
            w->mode);
    }
}

}  // namespace platform::reachability
