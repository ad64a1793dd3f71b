#pragma once
// Inspection of view trees: a text dump, and finders by class, predicate and text.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIView.h"

namespace platform::ui {

class ViewTree {
public:
    // One line per view, two spaces of indent per level:
    //   UILabel frame=(10 20; 100 21) tag=3 hidden alpha=0.5 text="Hello"
    // (tag, hidden and alpha only when not the defaults; then the view's own attributes).
    static std::string dump(const UIView& root);
    static std::string line(const UIView& view);

    // Depth first, the root first.
    static std::vector<UIViewRef> find(const UIViewRef& root, const std::function<bool(const UIView&)>& predicate);
    static UIViewRef findFirst(const UIViewRef& root, const std::function<bool(const UIView&)>& predicate);
    template <class T>
    static std::vector<std::shared_ptr<T>> findByClass(const UIViewRef& root) {
        std::vector<std::shared_ptr<T>> out;
        for (auto& v : find(root, [](const UIView& v) { return dynamic_cast<const T*>(&v) != nullptr; }))
            out.push_back(std::dynamic_pointer_cast<T>(v));
        return out;
    }
    // By className().
    static std::vector<UIViewRef> findByClassName(const UIViewRef& root, const std::string& name);
    // Views whose displayed text equals the text (contains it, when `partial`).
    static std::vector<UIViewRef> findByText(const UIViewRef& root, const std::string& text, bool partial = false);
    // Whether the view and all its ancestors are shown (not hidden, alpha above 0.01).
    static bool isVisible(const UIView& view);
    // The pending animations, delayed performs and timers, for a person reading a failure.
    static std::string dumpPending();
};

}  // namespace platform::ui
