#pragma once
// ShareFormOptionController: the pick list of a form's option row. Its items are fixed
// ("static") or fetched once from the row's option provider, which answers later through
// optionsEnumerated or optionsEnumerationFailedWithError. One choice answers the form at once;
// with "allowMultiple" rows toggle in "curIndexes" and Done answers the chosen texts. Cancel
// stops a fetch and answers nothing. Every answer pops the list.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UIViewController.h"
#include "src/sns/sharing/forms/ShareFormFieldSettings.h"

namespace sns::sharing {

class ShareFormController;
class ShareFormOptionController;

// The role of the object that fetches a list's items (a sharer).
class ShareFormOptionProvider {
public:
    virtual ~ShareFormOptionProvider() = default;
    // Starts fetching; answers later with optionsEnumerated or optionsEnumerationFailedWithError.
    virtual void ShareFormOptionControllerEnumerateOptions(ShareFormOptionController& picker) = 0;
    virtual void ShareFormOptionControllerCancelEnumerateOptions(ShareFormOptionController&) {}
};

class ShareFormOptionController : public platform::ui::UIViewController,
                                  public platform::ui::UITableViewDataSource,
                                  public platform::ui::UITableViewDelegate,
                                  public platform::ui::UIAlertViewDelegate {
public:
    // initWithOptionsInfo:client: a plain list titled with the row's "title".
    static std::shared_ptr<ShareFormOptionController> create(ShareFormFieldSettingsRef settings,
                                                             const std::shared_ptr<ShareFormController>& client);

    const ShareFormFieldSettingsRef& settings() const noexcept { return settings_; }
    std::shared_ptr<ShareFormController> client() const { return client_.lock(); }
    platform::ObjectRef provider() const { return provider_.lock(); }
    // Whether the provider has answered.
    bool didLoad() const noexcept { return didLoad_; }
    std::shared_ptr<platform::ui::UITableView> tableView();

    // A list that is not static, with no provider asked and no answer yet: "Loading..." in the
    // progress box and the provider asked; otherwise the box hidden. The table reloads.
    void updateFromOptions();
    // The fetched items: a chosen index past them resets "curIndexes" to "-1".
    void optionsEnumerated(const platform::ArrayRef& items);
    // The "No Options" alert, whose Cancel cancels the list.
    void optionsEnumerationFailedWithError(const platform::ErrorRef& error);
    void cancel();
    void done();

    int numberOfRowsInSection(platform::ui::UITableView&, int section) override;
    std::shared_ptr<platform::ui::UITableViewCell> cellForRowAtIndexPath(
        platform::ui::UITableView& table, const platform::ui::NSIndexPathRef& indexPath) override;
    bool canEditRowAtIndexPath(platform::ui::UITableView&, const platform::ui::NSIndexPathRef&) override {
        return false;
    }
    void didSelectRowAtIndexPath(platform::ui::UITableView& table,
                                 const platform::ui::NSIndexPathRef& indexPath) override;
    void alertViewClickedButtonAtIndex(platform::ui::UIAlertView& alert, int buttonIndex) override;

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::UIInterfaceOrientation) const override { return true; }
    std::string className() const override { return "ShareFormOptionController"; }

private:
    platform::ArrayRef items() const;
    std::string curIndexes() const;
    void setCurIndexes(const std::string& indexes);
    void toggleIndex(size_t index);
    bool allowsMultiple() const;
    void addDoneButton();

    ShareFormFieldSettingsRef settings_;
    std::weak_ptr<ShareFormController> client_;
    std::weak_ptr<platform::Object> provider_;
    bool didLoad_ = false;
};

}  // namespace sns::sharing
