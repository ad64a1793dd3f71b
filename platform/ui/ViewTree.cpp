/*
 * Inspects view trees. It writes a text dump with one line per view, indented two spaces per
 * level, and it finds views by walking the tree depth first, the root before its children,
 * collecting every view that matches. It can also check whether a view and all its ancestors are
 * shown, and it lists the pending animations, followed by the other pending work, for reading
 * after a failure.
 */
#include "platform/ui/ViewTree.h"

#include "platform/ui/AnimationLog.h"
#include "platform/ui/Perform.h"

namespace platform::ui {

namespace {
void dumpInto(const UIView& v, int depth, std::string& out) {
    // Depth 0 has no indent; a grandchild of the root gets four spaces.
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += ViewTree::line(v);
    out += "\n";
    for (const auto& s : v.subviews()) dumpInto(*s, depth + 1, out);
}

void findInto(const UIViewRef& v, const std::function<bool(const UIView&)>& pred, std::vector<UIViewRef>& out) {
    // The view is tested before its subviews, which gives preorder: root first, then each subtree
    // in subview order.
    if (pred(*v)) out.push_back(v);
    for (const auto& s : v->subviews()) findInto(s, pred, out);
}
}  // namespace

std::string ViewTree::line(const UIView& v) {
    std::string out = v.className() + " frame=" + frameText(v.frame());
    if (v.tag() != 0) out += " tag=" + std::to_string(v.tag());
    if (v.isHidden()) out += " hidden";
    if (v.alpha() != 1) out += " alpha=" + formatCGFloat(v.alpha());
    // The view's own attributes are appended last, after the shared tag, hidden and alpha parts.
    v.describeAttributes(out);
    return out;
}

std::string ViewTree::dump(const UIView& root) {
    std::string out;
    dumpInto(root, 0, out);
    return out;
}

std::vector<UIViewRef> ViewTree::find(const UIViewRef& root, const std::function<bool(const UIView&)>& predicate) {
    std::vector<UIViewRef> out;
    if (root) findInto(root, predicate, out);
    return out;
}

UIViewRef ViewTree::findFirst(const UIViewRef& root, const std::function<bool(const UIView&)>& predicate) {
    auto all = find(root, predicate);
    // The whole tree is walked before the first match is taken, so the result is the earliest view
    // in preorder.
    return all.empty() ? nullptr : all.front();
}

std::vector<UIViewRef> ViewTree::findByClassName(const UIViewRef& root, const std::string& name) {
    return find(root, [&](const UIView& v) { return v.className() == name; });
}

std::vector<UIViewRef> ViewTree::findByText(const UIViewRef& root, const std::string& text, bool partial) {
    return find(root, [&](const UIView& v) {
        std::string t = v.displayedText();
        // An empty needle never matches in partial mode, and in exact mode a view that shows no
        // text never matches, not even an empty needle.
        return partial ? (!text.empty() && t.find(text) != std::string::npos) : (!t.empty() && t == text);
    });
}

bool ViewTree::isVisible(const UIView& view) {
    for (const UIView* v = &view; v;) {
        // A hidden ancestor, or one with alpha below 0.01, makes the view invisible at any depth.
        if (v->isHidden() || v->alpha() < 0.01) return false;
        auto up = v->superview();
        v = up.get();
    }
    return true;
}

std::string ViewTree::dumpPending() {
    std::string out;
    for (const auto& a : AnimationLog::pending()) {
        // Gives lines such as "animation #4 fade ends 0.3"; the pending performs and timers
        // follow.
        out += "animation #" + std::to_string(a.id) + " " + a.kind + " ends " + formatCGFloat(a.endTime) + "\n";
    }
    return out + dumpPendingWork();
}

}  // namespace platform::ui
