#pragma once
// UIActionSheet: a title and a column of buttons rising from the bottom of the screen. Buttons
// are numbered in the order added: at creation the destructive button first, then the others,
// then the cancel button last. The delegate is held weakly. A tap on a button tells the
// delegate (clickedButtonAtIndex), then calls dismissWithClickedButtonIndex (which subclasses
// override to act before the dismissal), which sends willDismiss and didDismiss around taking
// the sheet away. Every show... call shows the sheet at the bottom of the screen.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/AlertWindow.h"
#include "platform/ui/UIView.h"

namespace platform::ui {

class UIActionSheet;
class UIBarButtonItem;
class UIButton;
class UILabel;

enum UIActionSheetStyle : int {
    UIActionSheetStyleAutomatic = -1,
    UIActionSheetStyleDefault = 0,
    UIActionSheetStyleBlackTranslucent = 1,
    UIActionSheetStyleBlackOpaque = 2,
};

// The delegate's optional operations (held weakly, asked by dynamic_cast).
class UIActionSheetDelegate {
public:
    virtual ~UIActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(UIActionSheet&, int /*buttonIndex*/) {}
    virtual void willPresentActionSheet(UIActionSheet&) {}
    virtual void didPresentActionSheet(UIActionSheet&) {}
    virtual void actionSheetWillDismissWithButtonIndex(UIActionSheet&, int /*buttonIndex*/) {}
    virtual void actionSheetDidDismissWithButtonIndex(UIActionSheet&, int /*buttonIndex*/) {}
    virtual void actionSheetCancel(UIActionSheet&) {}
};

class UIActionSheet : public UIView, public AlertPanel {
public:
    // initWithTitle:delegate:cancelButtonTitle:destructiveButtonTitle:otherButtonTitles: (empty
    // titles mean no such button).
    template <class T = UIActionSheet, class... A>
    static std::shared_ptr<T> makeSheet(std::string title, const std::shared_ptr<Object>& delegate,
                                        std::string cancelButtonTitle, std::string destructiveButtonTitle,
                                        std::vector<std::string> otherButtonTitles, A&&... args) {
        auto sheet = make<T>(CGRectMake(0, 0, 320, 480), std::forward<A>(args)...);
        sheet->setUp(std::move(title), delegate, std::move(cancelButtonTitle), std::move(destructiveButtonTitle),
                     std::move(otherButtonTitles));
        return sheet;
    }
    static std::shared_ptr<UIActionSheet> create(std::string title, const std::shared_ptr<Object>& delegate,
                                                 std::string cancelButtonTitle, std::string destructiveButtonTitle,
                                                 std::vector<std::string> otherButtonTitles = {}) {
        return makeSheet<UIActionSheet>(std::move(title), delegate, std::move(cancelButtonTitle),
                                        std::move(destructiveButtonTitle), std::move(otherButtonTitles));
    }
    void initWithFrame(const CGRect& frame) override;

    const std::string& title() const noexcept { return title_; }
    void setTitle(std::string title);
    std::shared_ptr<Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<Object>& d) { delegate_ = d; }
    UIActionSheetStyle actionSheetStyle() const noexcept { return style_; }
    void setActionSheetStyle(UIActionSheetStyle s) { style_ = s; }

    int addButtonWithTitle(std::string title);
    int numberOfButtons() const noexcept { return static_cast<int>(buttons_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const noexcept { return cancelIndex_; }
    void setCancelButtonIndex(int index);
    int destructiveButtonIndex() const noexcept { return destructiveIndex_; }
    void setDestructiveButtonIndex(int index);
    int firstOtherButtonIndex() const;

    bool isVisible() const { return AlertWindow::isShown(*this); }
    void showInView(const std::shared_ptr<UIView>& view);
    void showFromTabBar(const std::shared_ptr<UIView>& tabBar) { showInView(tabBar); }
    void showFromToolbar(const std::shared_ptr<UIView>& toolbar) { showInView(toolbar); }
    void showFromBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item, bool animated);
    void showFromRect(const CGRect& rect, const std::shared_ptr<UIView>& view, bool animated);
    virtual void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

    static std::vector<std::shared_ptr<UIActionSheet>> visibleActionSheets();

    // AlertPanel.
    std::string panelTitle() const override { return title_; }
    std::string panelMessage() const override { return {}; }
    std::vector<std::string> panelButtonTitles() const override { return buttons_; }
    void panelButtonTapped(int index) override;

    void layoutSubviews() override;
    void describeAttributes(std::string& out) const override;
    std::string className() const override { return "UIActionSheet"; }

protected:
    void setUp(std::string title, const std::shared_ptr<Object>& delegate, std::string cancelButtonTitle,
               std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles);

private:
    void present();
    void rebuildButtons();
    std::string title_;
    std::weak_ptr<Object> delegate_;
    UIActionSheetStyle style_ = UIActionSheetStyleAutomatic;
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1;
    int destructiveIndex_ = -1;
    std::shared_ptr<UIView> sheet_;
    std::shared_ptr<UILabel> titleLabel_;
    std::vector<std::shared_ptr<UIButton>> buttonViews_;
};

}  // namespace platform::ui
