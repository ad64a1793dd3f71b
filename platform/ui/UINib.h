#pragma once
// Nibs as code: each layout resource is a factory registered under its nib name. A factory
// builds the nib's top-level objects and connects their outlets to the owner (the "File's
// Owner"), as loading the layout file would; a controller's nib sets the owner's view.
// Loading calls awakeFromNib on every view of the top-level view trees, after the factory has
// connected everything.
//
//   UINib::registerNib("MediaTableViewCell", [](const ObjectRef&) {
//       auto cell = UIView::make<MediaTableViewCell>(CGRectMake(0, 0, 320, 80));
//       ... build the labels, set cell->titleLabel ...
//       return std::vector<ObjectRef>{cell};
//   });
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Object.h"

namespace platform::ui {

class UIView;

class UINib : public Object {
public:
    using Factory = std::function<std::vector<ObjectRef>(const ObjectRef& owner)>;

    // Registers (or replaces) the factory of a nib; a null factory removes it.
    static void registerNib(std::string name, Factory factory);
    static void unregisterNib(std::string_view name);
    static bool hasNib(std::string_view name);
    // nibWithNibName:bundle: — null for a nib nobody registered.
    static std::shared_ptr<UINib> nibWithNibName(std::string_view name);
    // loadNibNamed:owner:options: — the top-level objects; empty for an unknown nib.
    static std::vector<ObjectRef> loadNibNamed(std::string_view name, const ObjectRef& owner);

    // Layouts registered on first use: calls `registerNibs` (may be null) when nobody registered
    // `name` yet.
    static void registerIfMissing(std::string_view name, void (*registerNibs)());
    // The nib's one top-level object (registering it first where missing); null when it builds
    // none or several.
    static ObjectRef loadOnlyObject(std::string_view name, const ObjectRef& owner, void (*registerNibs)());

    // A screen's layout: `layout` builds the root view for an owner of class Screen, which takes
    // it as its view; any other owner gets no objects.
    template <class Screen>
    static void registerScreenNib(std::string_view name, std::shared_ptr<UIView> (*layout)(Screen&)) {
        registerScreenLayout(name, [layout](const ObjectRef& owner) -> std::shared_ptr<UIView> {
            auto screen = std::dynamic_pointer_cast<Screen>(owner);
            return screen ? layout(*screen) : nullptr;
        });
    }
    // The untyped form: `layout` answers null for an owner it does not build for.
    using ScreenLayout = std::function<std::shared_ptr<UIView>(const ObjectRef& owner)>;
    static void registerScreenLayout(std::string_view name, ScreenLayout layout);

    const std::string& name() const noexcept { return name_; }
    // instantiateWithOwner:options:
    std::vector<ObjectRef> instantiateWithOwner(const ObjectRef& owner) const;

    std::string className() const override { return "UINib"; }

    UINib(std::string name, Factory factory) : name_(std::move(name)), factory_(std::move(factory)) {}

private:
    std::string name_;
    Factory factory_;
};

}  // namespace platform::ui
