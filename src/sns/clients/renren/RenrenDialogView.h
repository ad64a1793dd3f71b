#pragma once
// The Renren floating dialog: RenrenDialogModel says what it shows (title, content view,
// loading tips) and hears its life cycle; RenrenDialogView draws it over the key window (300 x
// 440 in portrait, 460 x 280 turned for landscape, centred) with a blue logo bar, an optional
// close button ("关闭"), the content, and a loading box that covers the rest (or shows the tips
// and fades by itself). While shown it follows the interface orientation, the content laid out
// anew. The view owns its model; the model points back at the view weakly. Main thread only.
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/ui/UIOrientation.h"
#include "platform/ui/UIView.h"

namespace platform::ui {
class UIActivityIndicatorView;
class UIButton;
class UILabel;
}  // namespace platform::ui

namespace sns::clients::renren {

class Renren;
class RenrenDialogView;

class RenrenDialogModel : public platform::Object {
public:
    explicit RenrenDialogModel(std::shared_ptr<Renren> renren) : renren_(std::move(renren)) {}

    // The content view; the base has none.
    virtual std::shared_ptr<platform::ui::UIView> dialogInternal() { return nullptr; }
    // With tips: after a load the self-hiding box, else the loading box (spinner while loading).
    void dialogShowLoadingView();
    void dialogHideLoadingView();
    virtual void dialogLoadingViewWasHidden(RenrenDialogView& /*view*/) {}
    virtual void dialogViewWillAppear() {}
    virtual void dialogViewDidAppear() {}
    virtual void dialogViewWillDisappear() {}

    const std::shared_ptr<Renren>& renren() const noexcept { return renren_; }
    std::shared_ptr<RenrenDialogView> dialogView() const { return dialogView_.lock(); }
    void setDialogView(const std::shared_ptr<RenrenDialogView>& view) { dialogView_ = view; }

    std::string title, tips;
    bool isLoading = false, wasLoaded = false, closeEnable = false;

private:
    std::shared_ptr<Renren> renren_;
    std::weak_ptr<RenrenDialogView> dialogView_;
};

class RenrenDialogView : public platform::ui::UIView {
public:
    static constexpr int kLogoImageTag = 901;
    static constexpr int kLogoTitleTag = 902;

    static std::shared_ptr<RenrenDialogView> dialogViewWithModel(const std::shared_ptr<RenrenDialogModel>& model);

    void show(bool animated);
    void dismiss(bool animated);
    void loadingViewShow(bool spinner, const std::string& tips);
    void loadingViewShowAndAutoHideWithTips(const std::string& tips);
    void loadingViewHide();
    // Keeps the view alive while a login runs.
    void waitForRenrenAuthorize();
    // Ends that hold; shows the view after a login.
    void didRenrenAuthorizeSuccess(bool success);
    void touchCloseButton();
    // A new interface orientation: the dialog is fitted to it within the status bar's rotation.
    void deviceOrientationDidChange();

    const std::shared_ptr<RenrenDialogModel>& dialogModel() const noexcept { return dialogModel_; }
    const std::shared_ptr<platform::ui::UIView>& internalView() const noexcept { return internalView_; }
    const std::shared_ptr<platform::ui::UIView>& loadingView() const noexcept { return loadingView_; }
    const std::shared_ptr<platform::ui::UIButton>& closeButton() const noexcept { return closeButton_; }
    const std::shared_ptr<platform::ui::UIView>& logoBarView() const noexcept { return logoBarView_; }
    bool isWaitingForAuthorize() const noexcept { return hold_ != nullptr; }
    platform::ui::UIInterfaceOrientation orientation() const noexcept { return orientation_; }

    std::string className() const override { return "RenrenDialogView"; }

private:
    void build(const std::string& logoBarTitle);
    // Sized, centred and turned for the status bar's orientation, the parts laid out inside.
    void fit();
    void layoutParts();
    void setPartsHidden(bool hidden);

    std::shared_ptr<RenrenDialogModel> dialogModel_;
    std::shared_ptr<platform::ui::UIView> internalView_, backgroundView_, logoBarView_, loadingView_, backdrop_;
    std::shared_ptr<platform::ui::UIButton> closeButton_;
    std::shared_ptr<RenrenDialogView> hold_;
    platform::ui::UIInterfaceOrientation orientation_ = platform::ui::UIInterfaceOrientationPortrait;
    platform::NotificationCenter::Token orientationToken_;
};

}  // namespace sns::clients::renren
