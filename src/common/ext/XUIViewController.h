#pragma once
// XUIViewController: the base of every screen.
// - `frame`: the content frame, the view's bounds less the navigation bar's height and, inside a
//   tab bar controller unless the bottom bar is hidden, less the tab bar's height (the origin
//   stays). Computed in loadView and again in viewDidLoad.
// - The title: a white bold 18 label as the navigation item's title view, a title with a 32 x 32
//   picture loaded from an address, or a drop-down title button (BDropTitleView) that opens the
//   screen's menu (`topDropMenu`), hidden again when the screen disappears or goes away.
// - The request pool: running requests by key. A new request under a key, or none, cancels the
//   one there (clearDelegatesAndCancel, unless it was cancelled already), and destroying the
//   screen cancels every request left, so no completion arrives for a screen that is gone.
// - The screen overlay: the message box (MessageBox.h) centred at a third of the view's height,
//   faded out by scaling it to 0.1 and clearing it over 0.1 s. A fade removes only the box it
//   animated, never one shown after it.
// - `alert`, nib loading, back and pop helpers.
// Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Geometry.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIViewController.h"
#include "src/common/ext/BDropMenu.h"

namespace common::http {
class HttpRequest;
}
namespace platform::ui {
class UILabel;
}

namespace common::ext {

class XUIViewController : public platform::ui::UIViewController,
                          public platform::ui::UIAlertViewDelegate,
                          public BDropMenuDelegate {
public:
    using RequestRef = std::shared_ptr<common::http::HttpRequest>;
    using ViewRef = std::shared_ptr<platform::ui::UIView>;

    ~XUIViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;
    void viewDidUnload() override;
    bool shouldAutorotate() const override { return false; }

    // The content frame.
    const platform::ui::CGRect& frame() const noexcept { return frame_; }
    const std::shared_ptr<platform::ui::UILabel>& navTitleLabel() const noexcept { return navTitleLabel_; }
    void setNavTitleLabel(std::shared_ptr<platform::ui::UILabel> label) { navTitleLabel_ = std::move(label); }

    // ---- title ----
    // Sets the title, then the title button's normal title or the title label's text.
    void setTitle(std::string title) override;
    // A title view W x 40 (W = title width in bold 18 + 37, at most 0.66 of the bar's width)
    // holding the picture at the left and the title beside it.
    void setTitleWithImageURL(const std::optional<std::string>& title, std::optional<std::string_view> imageURL);
    // Makes the title view a drop-down title button, half the bar wide, whose tap calls
    // showDropMenu; when one is there already only its title changes.
    void setDropMenuTitle(const std::optional<std::string>& title);
    // Made on first use (item height 28, this screen as delegate); each call anchors it at the
    // middle of the title view's foot.
    std::shared_ptr<BDropMenu> topDropMenu();
    // The title button's action; subclasses open their menu here.
    virtual void showDropMenu(platform::Object* sender);
    void dropMenuDidSelectItem(BDropMenu&, const BDropMenuItemRef&) override {}

    // ---- navigation ----
    // A left bar button showing "back" that dismisses the presented screen.
    void addBackButton();
    virtual void goBack(platform::Object* sender);
    virtual void popViewController(platform::Object* sender);
    virtual bool shouldPopViewController(platform::Object* sender);
    // Subclasses release their rebuildable views here.
    virtual void reset() {}

    // The single top-level object of the named nib, loaded with this screen as owner. Any other
    // number is a programming error (NSInternalInconsistencyException "objectsInNib.count == 1").
    platform::ObjectRef loadViewFromNibNamed(std::string_view nibName);

    // ---- request pool ----
    void setRequest(const RequestRef& request, const std::string& key);
    RequestRef requestForKey(const std::string& key) const;
    const std::map<std::string, RequestRef>& requestPool() const noexcept { return requestPool_; }

    // ---- overlay ----
    // Spinner and text; stays until faded out.
    void showMessage(const std::optional<std::string>& message);
    // Text only; fades out after 2.0 s.
    void showMessageAndFadeOut(const std::optional<std::string>& message);
    void fadeOut();
    void fadeOutAfterDelay(float seconds);
    // Builds the box, replaces the shown one at once, adds it to the view and answers it.
    ViewRef createIndicator(bool withSpinner, const std::optional<std::string>& message, const ViewRef& inView);
    const ViewRef& indicatorView() const noexcept { return indicatorView_; }

    // An alert with no title, the message and a localized "OK", this screen as delegate, tag 0;
    // shown and answered.
    std::shared_ptr<platform::ui::UIAlertView> alert(const std::string& message);

    std::string className() const override { return "XUIViewController"; }

private:
    void computeFrame();
    void makeTitleLabel();
    platform::ui::CGRect navigationBarBounds();
    void cancelPooledRequest(const RequestRef& request, bool evenWhenCancelled);

    platform::ui::CGRect frame_;
    std::shared_ptr<platform::ui::UILabel> navTitleLabel_;
    ViewRef indicatorView_;
    std::map<std::string, RequestRef> requestPool_;
    std::shared_ptr<BDropMenu> topDropMenu_;
};

}  // namespace common::ext
