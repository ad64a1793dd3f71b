/*
 * Holds one further entry of a tab controller: the screen it opens, an optional title and an
 * optional icon address. create builds a shared item by moving each argument in through its
 * setter, and the accessors hand back references to the stored values.
 */
#pragma once
// TabBarMoreItem: one further entry of a tab controller: the screen it opens, its title and
// the address of its icon.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

namespace platform::ui {
class UIViewController;
}

namespace common::ext {

class TabBarMoreItem : public platform::Object {
public:
    // Any argument may be empty; an item with no controller is still listed but does nothing when
    // tapped.
    static std::shared_ptr<TabBarMoreItem> create(std::shared_ptr<platform::ui::UIViewController> controller,
                                                  std::optional<std::string> title, std::optional<std::string> icon) {
        auto item = std::make_shared<TabBarMoreItem>();
        item->setController(std::move(controller));
        item->setTitle(std::move(title));
        item->setIcon(std::move(icon));
        return item;
    }

    const std::shared_ptr<platform::ui::UIViewController>& controller() const noexcept { return controller_; }
    void setController(std::shared_ptr<platform::ui::UIViewController> c) { controller_ = std::move(c); }
    const std::optional<std::string>& title() const noexcept { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    const std::optional<std::string>& icon() const noexcept { return icon_; }
    void setIcon(std::optional<std::string> icon) { icon_ = std::move(icon); }

    std::string className() const override { return "TabBarMoreItem"; }

private:
    // Shared ownership: the entry keeps its screen alive for as long as the item lives.
    std::shared_ptr<platform::ui::UIViewController> controller_;
    std::optional<std::string> title_;
    std::optional<std::string> icon_;
};

}  // namespace common::ext
