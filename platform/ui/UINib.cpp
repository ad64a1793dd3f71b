/*
 * Keeps one registry of nib factories for the whole process, keyed by name and guarded by a mutex.
 * Each lookup copies a factory into a new UINib, so a nib is built outside the lock and a factory
 * may load other nibs. Each view among the built top-level objects is then awoken, along with all
 * its subviews.
 */
#include "platform/ui/UINib.h"

#include <map>

#include "platform/foundation/Check.h"
#include "platform/foundation/Mutex.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIViewController.h"

namespace platform::ui {

namespace {
// std::less<> lets string_view names be looked up without building a std::string.
struct Registry {
    platform::Mutex mutex;
    std::map<std::string, UINib::Factory, std::less<>> factories GUARDED_BY(mutex);
};
// Built on first use, so registration from static initialisers finds it ready.
Registry& registry() {
    static Registry r;
    return r;
}

// A parent awakes before its subviews, depth first; the subview list is copied, so views added or
// removed during awakeFromNib do not disturb the loop.
void awakeTree(UIView& view) {
    view.awakeFromNib();
    auto subviews = view.subviews();
    for (auto& s : subviews) awakeTree(*s);
}
}  // namespace

void UINib::registerNib(std::string name, Factory factory) {
    auto& r = registry();
    platform::MutexLock lock(r.mutex);
    // A null factory removes the name, as unregisterNib does.
    if (!factory) {
        r.factories.erase(name);
        return;
    }
    r.factories[std::move(name)] = std::move(factory);
}

void UINib::unregisterNib(std::string_view name) {
    auto& r = registry();
    platform::MutexLock lock(r.mutex);
    if (auto it = r.factories.find(name); it != r.factories.end()) r.factories.erase(it);
}

bool UINib::hasNib(std::string_view name) {
    auto& r = registry();
    platform::MutexLock lock(r.mutex);
    return r.factories.find(name) != r.factories.end();
}

std::shared_ptr<UINib> UINib::nibWithNibName(std::string_view name) {
    auto& r = registry();
    platform::MutexLock lock(r.mutex);
    auto it = r.factories.find(name);
    if (it == r.factories.end()) return nullptr;
    // The factory is copied while locked; a later registerNib under the same name does not change
    // this nib.
    return std::make_shared<UINib>(std::string(name), it->second);
}

std::vector<ObjectRef> UINib::loadNibNamed(std::string_view name, const ObjectRef& owner) {
    auto nib = nibWithNibName(name);
    return nib ? nib->instantiateWithOwner(owner) : std::vector<ObjectRef>{};
}

// The callback is expected to register `name`; nothing checks that it did.
void UINib::registerIfMissing(std::string_view name, void (*registerNibs)()) {
    if (!hasNib(name) && registerNibs) registerNibs();
}

ObjectRef UINib::loadOnlyObject(std::string_view name, const ObjectRef& owner, void (*registerNibs)()) {
    registerIfMissing(name, registerNibs);
    std::vector<ObjectRef> objects = loadNibNamed(name, owner);
    // Zero objects or several both give null.
    return objects.size() == 1 ? objects.front() : nullptr;
}

void UINib::registerScreenLayout(std::string_view name, ScreenLayout layout) {
    TVAPP_DCHECK(layout);
    // The owner must be a UIViewController and the layout must build a root; otherwise the nib
    // yields no objects and the owner's view is left alone.
    registerNib(std::string(name), [layout = std::move(layout)](const ObjectRef& owner) {
        std::shared_ptr<UIView> root = layout(owner);
        auto screen = std::dynamic_pointer_cast<UIViewController>(owner);
        if (!root || !screen) return std::vector<ObjectRef>{};
        screen->setView(root);
        return std::vector<ObjectRef>{root};
    });
}

std::vector<ObjectRef> UINib::instantiateWithOwner(const ObjectRef& owner) const {
    // The factory runs outside the registry lock: it may load other nibs.
    std::vector<ObjectRef> objects = factory_ ? factory_(owner) : std::vector<ObjectRef>{};
    // Only views are awoken; other top-level objects are returned as built.
    for (auto& o : objects)
        if (auto* v = dynamic_cast<UIView*>(o.get())) awakeTree(*v);
    return objects;
}

}  // namespace platform::ui
