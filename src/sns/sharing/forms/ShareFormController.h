#pragma once
// ShareFormController: the one table form through which sharers ask for a login or for the
// details of a share. Sections of rows (ShareFormFieldSettings), each row drawn by a
// ShareFormFieldCell (text, user name, password, switch, option); option rows open a
// ShareFormOptionController. The form reports to its delegate (the sharer, not owned) through
// three actions the sharer binds: validate, save and cancel, each given the form.
//
//   Done button -> validateForm -> validate action (which calls saveForm when the values pass)
//   saveForm    -> save action, then close
//   Cancel      -> close, then cancel action
//
// Values edited survive scrolling: a reused cell hands the value it showed to `values` before
// it takes its new row, and a picked option is kept there too. Password values are Secrets.
// Everything the form holds is cleared when it closes, and never logged.
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIViewController.h"
#include "src/sns/sharing/forms/ShareFormFieldSettings.h"

namespace sns::sharing {

class ShareFormFieldCell;
class ShareFormOptionController;

inline constexpr const char* kShareFormCellIdentifier = "Cell";
inline constexpr const char* kShareFormOptionCellIdentifier = "OptionCell";

class ShareFormController : public platform::ui::UIViewController,
                            public platform::ui::UITableViewDataSource,
                            public platform::ui::UITableViewDelegate,
                            public platform::ui::UITextFieldDelegate {
public:
    using Action = std::function<void(ShareFormController&)>;
    struct Section {
        std::vector<ShareFormFieldSettingsRef> rows;
        std::optional<std::string> header;
        std::optional<std::string> footer;
    };

    // initWithStyle:title:rightButtonTitle: a system Cancel button at the left (cancel), the
    // given text in the done style at the right (validateForm).
    static std::shared_ptr<ShareFormController> create(platform::ui::UITableViewStyle style,
                                                       std::optional<std::string> title, std::string rightButtonTitle);
    explicit ShareFormController(platform::ui::UITableViewStyle style = platform::ui::UITableViewStyleGrouped)
        : style_(style) {}

    platform::ObjectRef delegate() const { return delegate_.lock(); }
    void setDelegate(const platform::ObjectRef& delegate) { delegate_ = delegate; }
    void setValidateAction(Action action) { validate_ = std::move(action); }
    void setSaveAction(Action action) { save_ = std::move(action); }
    void setCancelAction(Action action) { cancel_ = std::move(action); }

    // With "usePlaceholders" off, the first section sets labelWidth: its widest text, user-name
    // or password label in the bold system font of 17.
    void addSection(std::vector<ShareFormFieldSettingsRef> rows, std::optional<std::string> header = std::nullopt,
                    std::optional<std::string> footer = std::nullopt);
    const std::vector<Section>& sections() const noexcept { return sections_; }
    // Key to value of rows that scrolled away or were picked (mutable).
    const platform::DictRef& values() const noexcept { return values_; }
    double labelWidth() const noexcept { return labelWidth_; }
    std::shared_ptr<platform::ui::UITextField> activeField() const { return activeField_.lock(); }
    bool autoSelect() const noexcept { return autoSelect_; }
    void setAutoSelect(bool autoSelect) noexcept { autoSelect_ = autoSelect; }
    std::shared_ptr<platform::ui::UITableView> tableView();

    // Ends the active field's editing, then the validate action.
    void validateForm();
    void saveForm();
    void cancel();
    // ShareCenter hides the current screen, animated; the values are cleared.
    void close();

    // formValuesForSection(0).
    platform::DictRef formValues();
    // Key to value of the section's rows, in order: a visible cell's value (an option row at
    // its start value left out), else the kept value; rows with neither are absent.
    platform::DictRef formValuesForSection(int section);
    ShareFormFieldSettingsRef rowSettingsForIndexPath(const platform::ui::NSIndexPathRef& indexPath) const;

    // ---- reading values, one way for every sharer ----
    // A form value as text: a Secret's own text, anything else by its description; absent or
    // null, empty.
    static std::string textOf(const platform::Value& value);
    // A form value kept a Secret: a password row's Secret as it is, anything else its text
    // (textOf) wrapped.
    static platform::Secret secretOf(const platform::Value& value);
    // The key's value in the section (formValuesForSection), read as above.
    std::string textValue(std::string_view key, int section = 0);
    platform::Secret secretValue(std::string_view key, int section = 0);

    // The option list's answer (nullopt: it was cancelled); the list is popped in every case.
    void ShareFormOptionControllerPickedOption(ShareFormOptionController& picker,
                                               const std::optional<std::string>& picked);

    // ---- table ----
    int numberOfSectionsInTableView(platform::ui::UITableView&) override;
    int numberOfRowsInSection(platform::ui::UITableView&, int section) override;
    std::shared_ptr<platform::ui::UITableViewCell> cellForRowAtIndexPath(
        platform::ui::UITableView& table, const platform::ui::NSIndexPathRef& indexPath) override;
    std::string titleForHeaderInSection(platform::ui::UITableView&, int section) override;
    std::string titleForFooterInSection(platform::ui::UITableView&, int section) override;
    bool canEditRowAtIndexPath(platform::ui::UITableView&, const platform::ui::NSIndexPathRef&) override {
        return false;
    }
    void didSelectRowAtIndexPath(platform::ui::UITableView& table,
                                 const platform::ui::NSIndexPathRef& indexPath) override;

    // ---- text fields ----
    void textFieldDidBeginEditing(platform::ui::UITextField& field) override;
    bool textFieldShouldReturn(platform::ui::UITextField& field) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::UIInterfaceOrientation) const override { return true; }
    std::string className() const override { return "ShareFormController"; }

protected:
    // initWithStyle:title:rightButtonTitle: for the form class T.
    template <class T>
    static std::shared_ptr<T> makeForm(platform::ui::UITableViewStyle style, std::optional<std::string> title,
                                       std::string rightButtonTitle) {
        auto form = UIViewController::make<T>(style);
        form->setUpForm(std::move(title), std::move(rightButtonTitle));
        return form;
    }
    void setUpForm(std::optional<std::string> title, std::string rightButtonTitle);

private:
    std::shared_ptr<ShareFormFieldCell> cellForRow(platform::ui::UITableView& table,
                                                   const ShareFormFieldSettingsRef& row);
    void keepValueOf(ShareFormFieldCell& cell);
    platform::Value shownValueFor(const ShareFormFieldSettings& row) const;
    void clearValues();

    platform::ui::UITableViewStyle style_;
    std::weak_ptr<platform::Object> delegate_;
    Action validate_, save_, cancel_;
    std::vector<Section> sections_;
    platform::DictRef values_ = platform::Dictionary::make();
    double labelWidth_ = 0;
    std::weak_ptr<platform::ui::UITextField> activeField_;
    bool autoSelect_ = false;
};

// What sharers instantiate: the form as it is, a place for an application's own touches.
class ShareCustomFormController : public ShareFormController {
public:
    static std::shared_ptr<ShareCustomFormController> create(platform::ui::UITableViewStyle style,
                                                             std::optional<std::string> title,
                                                             std::string rightButtonTitle);
    using ShareFormController::ShareFormController;
    std::string className() const override { return "ShareCustomFormController"; }
};

}  // namespace sns::sharing
