// The sharing forms in a window: edits that survive scrolling, option rows reported only once
// picked (single and multiple choice, "-1" for none), lists fetched from a provider (fewer items,
// failure, cancel), the label column, and passwords that never reach the screen dump and go
// when the form closes.
#include "src/sns/sharing/forms/ShareFormController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/Secret.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UISwitch.h"
#include "platform/ui/UITableViewCell.h"
#include "platform/ui/UITextField.h"
#include "src/sns/sharing/forms/ShareFormFieldCell.h"
#include "src/sns/sharing/forms/ShareFormOptionController.h"
#include "tests/src/sns/sharing/SharingFixture.h"

namespace {

using namespace sns::sharing;
using namespace sns::sharing::test;
using platform::Value;
using platform::ui::Automation;
using platform::ui::NSIndexPath;

// A list's items fetched on request; the test answers for it.
class TestOptionProvider final : public platform::Object, public ShareFormOptionProvider {
public:
    // Counts requests only; the test answers by calling the picker's optionsEnumerated,
    // optionsEnumerationFailedWithError or cancel itself.
    void ShareFormOptionControllerEnumerateOptions(ShareFormOptionController&) override { ++asked; }
    void ShareFormOptionControllerCancelEnumerateOptions(ShareFormOptionController&) override { ++cancelled; }
    int asked = 0;
    int cancelled = 0;
};

// Builds a picker's option info titled Groups. curIndexes is a comma-separated list of chosen item
// indexes, with "-1" for none. isStatic means the items are given here; otherwise a provider
// fetches them. multiple allows several choices.
platform::DictRef optionInfo(const std::vector<const char*>& items, const char* curIndexes, bool isStatic,
                             bool multiple) {
    auto list = platform::Array::make();
    for (const char* item : items) list->add(Value(item));
    return platform::Dictionary::of({{kShareOptionTitle, Value("Groups")},
                                     {kShareOptionItemsList, Value(list)},
                                     {kShareOptionCurIndexes, Value(curIndexes)},
                                     {kShareOptionStatic, Value(isStatic)},
                                     {kShareOptionAllowMultiple, Value(multiple)}});
}

// The home screen, cell lookup, alerts and configurator used below come from SharingFixture.
class ShareFormTest : public SharingFixture {
protected:
    // The form as the root of a navigation controller presented over the home screen.
    std::shared_ptr<ShareFormController> show(std::vector<std::vector<ShareFormFieldSettingsRef>> sections) {
        auto form =
            ShareCustomFormController::create(platform::ui::UITableViewStyleGrouped, std::string("Form"), "Send");
        for (auto& rows : sections) form->addSection(std::move(rows));
        // Presented without animation so the form's cells exist as soon as show returns.
        nav = platform::ui::UINavigationController::makeWithRoot(form);
        home->presentViewController(nav, false);
        return form;
    }
    // Opens the option row's list.
    std::shared_ptr<ShareFormOptionController> open(ShareFormController& form, int row) {
        EXPECT_TRUE(Automation::tapRow(form.tableView(), row));
        // Null when the tap did not push an option list.
        return std::dynamic_pointer_cast<ShareFormOptionController>(nav->topViewController());
    }
    static std::string reported(ShareFormController& form, const char* key) {
        const Value v = form.formValues()->get(key);
        // "(absent)" tells a key missing from formValues apart from one present with an empty
        // string.
        return v.present() ? v.description() : "(absent)";
    }
    static std::vector<bool> checks(ShareFormOptionController& picker) {
        std::vector<bool> marked;
        // One entry per row of the list's only section: true where that row shows a checkmark.
        for (int row = 0; row < picker.tableView()->numberOfRowsInSection(0); ++row)
            marked.push_back(
                picker.tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0))->accessoryType() ==
                platform::ui::UITableViewCellAccessoryCheckmark);
        return marked;
    }

    // Kept so tests can check which controller is on top after a pick, Done or Cancel.
    std::shared_ptr<platform::ui::UINavigationController> nav;
};

TEST_F(ShareFormTest, AnEditScrolledAwayAndBackIsKeptAndReported) {
    std::vector<ShareFormFieldSettingsRef> rows;
    rows.reserve(16);
    // Sixteen rows are enough that scrolling to row 15 takes row 0 off screen, as asserted below.
    for (int i = 0; i < 16; ++i)
        rows.push_back(ShareFormFieldSettings::create("Field " + std::to_string(i), "k" + std::to_string(i),
                                                      ShareFormFieldTypeText, "s" + std::to_string(i)));
    auto form = show({rows});
    auto table = form->tableView();
    auto first = cell(*form, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->textField()->text(), "s0");
    // The field is cleared first so it holds only the typed text, which is non-ASCII.
    first->textField()->setText({});
    ASSERT_TRUE(Automation::typeText(first->textField(), "编辑过"));

    table->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(15, 0), platform::ui::UITableViewScrollPositionBottom,
                                  false);
    // Row 0's cell is gone, yet the next line still finds the edit in formValues, so the form
    // keeps edits apart from the cells; untouched k15 reports its start value.
    ASSERT_FALSE(cell(*form, 0)) << "row 0 is off screen";
    EXPECT_EQ(reported(*form, "k0"), "编辑过");
    EXPECT_EQ(reported(*form, "k15"), "s15");
    table->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0), platform::ui::UITableViewScrollPositionTop,
                                  false);
    ASSERT_TRUE(cell(*form, 0));
    // The cell made again for row 0 shows the edit, not the start value s0.
    EXPECT_EQ(cell(*form, 0)->textField()->text(), "编辑过");
    EXPECT_EQ(reported(*form, "k0"), "编辑过");
}

TEST_F(ShareFormTest, AnOptionRowIsReportedOnlyOncePicked) {
    auto row =
        ShareFormFieldSettings::create("Privacy", "privacy", ShareFormFieldTypeOptionPicker, std::string("Public"),
                                       optionInfo({"Public", "Friends", "Private"}, "-1", true, false));
    auto form = show({{row}});
    EXPECT_EQ(cell(*form, 0)->detailTextLabel()->text(), "Public");
    EXPECT_EQ(cell(*form, 0)->accessoryType(), platform::ui::UITableViewCellAccessoryDisclosureIndicator);
    // A row still at its start value is left out of formValues.
    EXPECT_EQ(reported(*form, "privacy"), "(absent)") << "at its start value";

    auto picker = open(*form, 0);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->title(), "Groups");
    // No row is checked even though the detail shows Public, because curIndexes is "-1".
    EXPECT_EQ(checks(*picker), (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(picker->navigationItem()->rightBarButtonItem()) << "one choice answers at once";
    // In a single-choice list one tap pops the list, reports the item text and stores its index as
    // curIndexes.
    ASSERT_TRUE(Automation::tapRow(picker->tableView(), 1));
    EXPECT_EQ(nav->topViewController(), form) << "the list went";
    EXPECT_EQ(cell(*form, 0)->detailTextLabel()->text(), "Friends");
    EXPECT_EQ(reported(*form, "privacy"), "Friends");
    EXPECT_EQ(row->optionPickerInfo()->get(kShareOptionCurIndexes).str(), "1");

    picker = open(*form, 0);
    EXPECT_EQ(checks(*picker), (std::vector<bool>{false, true, false}));
    // Cancel leaves the earlier pick and its report unchanged.
    picker->cancel();
    EXPECT_EQ(nav->topViewController(), form) << "Cancel only pops the list";
    EXPECT_EQ(reported(*form, "privacy"), "Friends");
}

// "-1" (nothing chosen) restores the start value and reports nothing.
TEST_F(ShareFormTest, AMultipleChoiceListTogglesAndDoneReportsTheChosenTexts) {
    // Each case starts from a curIndexes value, taps rows, then checks curIndexes before Done and
    // the report after it. Tapped indexes are kept in tap order: from "-1", taps 2 then 0 give
    // "2,0" and report "Private,Public". From "0", tapping 2 adds it ("0,2") and tapping 0 removes
    // it, which leaves "2" and reports "Private".
    const struct {
        const char* name;
        const char* start;
        std::vector<int> taps;
        std::string curIndexes;
        std::string reported;
    } cases[] = {
        {"the only choice toggled off", "1", {1}, "-1", "(absent)"},
        {"from none to two", "-1", {2, 0}, "2,0", "Private,Public"},
        {"one added, one removed", "0", {2, 0}, "2", "Private"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Dismisses the previous case's form so each case presents a fresh one.
        if (home->presentedViewController()) home->dismissViewControllerAnimated(false);
        auto row =
            ShareFormFieldSettings::create("Share with", "with", ShareFormFieldTypeOptionPicker, std::string("Nobody"),
                                           optionInfo({"Public", "Friends", "Private"}, c.start, true, true));
        auto form = show({{row}});
        auto picker = open(*form, 0);
        ASSERT_TRUE(picker);
        ASSERT_TRUE(picker->navigationItem()->rightBarButtonItem()) << "a fixed list of several choices has Done";
        for (int tap : c.taps) {
            ASSERT_TRUE(Automation::tapRow(picker->tableView(), tap));
            EXPECT_EQ(nav->topViewController(), picker) << "a toggle does not answer";
        }
        EXPECT_EQ(row->optionPickerInfo()->get(kShareOptionCurIndexes).str(), c.curIndexes);
        ASSERT_TRUE(picker->navigationItem()->rightBarButtonItem()->sendAction());
        EXPECT_EQ(nav->topViewController(), form);
        EXPECT_EQ(reported(*form, "with"), c.reported);
        // When nothing is chosen, the detail falls back to the start value Nobody.
        EXPECT_EQ(cell(*form, 0)->detailTextLabel()->text(), c.reported == "(absent)" ? "Nobody" : c.reported);
    }
}

TEST_F(ShareFormTest, AFetchedListAsksItsProviderOnceAndHandlesItsAnswer) {
    enum class Answer { Items, Failure, Cancel };
    // The provider-backed list starts with no items and curIndexes "2". Two fetched items leave
    // index 2 out of range, so curIndexes becomes "-1" and the list stays. A failure keeps "2" and
    // raises an alert; a cancel keeps "2", tells the provider and leaves the list.
    const struct {
        const char* name;
        Answer answer;
        std::string curIndexes;
        int rows;
        std::vector<std::string> alerts;
        int cancelled;
        bool listStays;
    } cases[] = {
        {"fewer items than the choice", Answer::Items, "-1", 2, {}, 0, true},
        {"failure", Answer::Failure, "2", 0, {"No Options: Could not find any Groups"}, 0, false},
        {"cancelled while fetching", Answer::Cancel, "2", 0, {}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (home->presentedViewController()) home->dismissViewControllerAnimated(false);
        auto provider = std::make_shared<TestOptionProvider>();
        auto row = ShareFormFieldSettings::create("Group", "group", ShareFormFieldTypeOptionPicker, std::string("None"),
                                                  optionInfo({}, "2", false, true));
        row->setOptionProvider(provider);
        auto form = show({{row}});
        auto picker = open(*form, 0);
        ASSERT_TRUE(picker);
        // Opening the list asks the provider exactly once.
        EXPECT_EQ(provider->asked, 1);
        auto box = ShareActivityIndicator::currentIndicator();
        ASSERT_TRUE(box->subMessageLabel());
        EXPECT_EQ(box->subMessageLabel()->text(), "Loading...");
        // A fetched list gets its Done button only once items arrive.
        EXPECT_FALSE(picker->navigationItem()->rightBarButtonItem()) << "Done comes with the items";

        switch (c.answer) {
            case Answer::Items: picker->optionsEnumerated(platform::Array::of({Value("Mine"), Value("Ours")})); break;
            case Answer::Failure: picker->optionsEnumerationFailedWithError(ShareCenter::error("down")); break;
            case Answer::Cancel: picker->cancel(); break;
        }
        EXPECT_EQ(row->optionPickerInfo()->get(kShareOptionCurIndexes).str(), c.curIndexes);
        EXPECT_EQ(alerts(), c.alerts);
        // The failure alert is dismissed first; the list is checked as gone afterwards.
        if (c.answer == Answer::Failure) ASSERT_TRUE(Automation::tapAlertButton("Cancel"));
        EXPECT_EQ(provider->cancelled, c.cancelled);
        EXPECT_EQ(nav->topViewController() == picker, c.listStays);
        if (c.listStays) {
            EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), c.rows);
            EXPECT_TRUE(picker->didLoad());
            EXPECT_TRUE(picker->navigationItem()->rightBarButtonItem());
            // A loaded list refreshed again does not ask the provider a second time.
            picker->updateFromOptions();
            EXPECT_EQ(provider->asked, 1) << "asked once";
        }
        // In every case the progress box ends fully transparent.
        EXPECT_EQ(box->alpha(), 0) << "the progress box goes";
    }
}

TEST_F(ShareFormTest, TheLabelColumnFitsTheTextLabelsOfTheFirstSectionOnly) {
    const auto font = platform::ui::UIFont::boldSystemFontOfSize(17);
    // Label widths are measured in the bold 17-point system font.
    const auto width = [&](const char* label) { return platform::ui::string_drawing::sizeWithFont(label, font).width; };
    const std::vector<ShareFormFieldSettingsRef> first = {
        ShareFormFieldSettings::create("Name", "name", ShareFormFieldTypeText),
        ShareFormFieldSettings::create("Account name", "user", ShareFormFieldTypeUsername),
        ShareFormFieldSettings::create("Key", "key", ShareFormFieldTypePassword),
        ShareFormFieldSettings::create("Switch with a very long label", "on", ShareFormFieldTypeSwitch, "1"),
        ShareFormFieldSettings::create("Option with a very long label", "opt", ShareFormFieldTypeOptionPicker, "a",
                                       optionInfo({"a"}, "-1", true, false)),
    };
    const std::vector<ShareFormFieldSettingsRef> second = {
        ShareFormFieldSettings::create("A text label longer than all of them", "t", ShareFormFieldTypeText)};
    // Guards the test: unless the switch label is wider, leaving it out of the column would not be
    // shown.
    ASSERT_GT(width("Switch with a very long label"), width("Account name"));

    auto form = show({first, second});
    // Only text, username and password rows in the first section set the column, so the longer
    // switch and option labels and the whole second section are left out.
    EXPECT_EQ(form->labelWidth(), width("Account name"));
    auto name = cell(*form, 0);
    // The field starts 24 points after the column, at labelWidth plus 24.
    EXPECT_EQ(name->textField()->frame().origin.x, width("Account name") + 24);
    EXPECT_EQ(name->textLabel()->text(), "Name");
    EXPECT_EQ(name->textField()->placeholder(), "");
    EXPECT_TRUE(cell(*form, 3)->toggle()->isOn());
    EXPECT_EQ(cell(*form, 3)->textLabel()->text(), "Switch with a very long label");

    home->dismissViewControllerAnimated(false);
    // With placeholders on, the column width is 0, each field's label becomes its placeholder and
    // leaves the view, and a switch row keeps its label.
    configurator->values["usePlaceholders"] = Value(true);
    auto placeholders = show({first});
    EXPECT_EQ(placeholders->labelWidth(), 0);
    EXPECT_EQ(cell(*placeholders, 0)->textField()->placeholder(), "Name");
    EXPECT_FALSE(cell(*placeholders, 0)->textLabel()->superview()) << "the label is only the placeholder";
    EXPECT_EQ(cell(*placeholders, 3)->textLabel()->text(), "Switch with a very long label");
}

TEST_F(ShareFormTest, TheFirstFieldTakesTheCursorWithItsRowUnlitAndOnlyOptionRowsLight) {
    // As a sharer's login form: its first row selected as it appears.
    auto form = ShareCustomFormController::create(platform::ui::UITableViewStyleGrouped, std::string("Login"), "Send");
    // With autoSelect, the first row is selected and its field takes the cursor when the form
    // appears, without a highlighted label or a selected background.
    form->setAutoSelect(true);
    form->addSection({ShareFormFieldSettings::create("Username", "username", ShareFormFieldTypeUsername),
                      ShareFormFieldSettings::create("Switch", "on", ShareFormFieldTypeSwitch, "1"),
                      ShareFormFieldSettings::create("Option", "opt", ShareFormFieldTypeOptionPicker, "a",
                                                     optionInfo({"a"}, "-1", true, false))});
    nav = platform::ui::UINavigationController::makeWithRoot(form);
    home->presentViewController(nav, false);
    auto user = cell(*form, 0);
    ASSERT_TRUE(user);
    EXPECT_TRUE(user->isSelected());
    EXPECT_TRUE(user->textField()->isFirstResponder());
    EXPECT_FALSE(user->textLabel()->isHighlighted());
    EXPECT_FALSE(user->selectedBackgroundView() && user->selectedBackgroundView()->superview())
        << "no blue behind the field's grey text";
    // A switch row shows no tap; an option row does.
    EXPECT_EQ(cell(*form, 1)->selectionStyle(), platform::ui::UITableViewCellSelectionStyleNone);
    EXPECT_EQ(cell(*form, 2)->selectionStyle(), platform::ui::UITableViewCellSelectionStyleBlue)
        << "an option row opens its list and shows the tap";
}

TEST_F(ShareFormTest, APasswordIsASecretThatNeverShowsAndGoesWithTheForm) {
    auto form = show({{ShareFormFieldSettings::create("Username", "username", ShareFormFieldTypeUsername),
                       ShareFormFieldSettings::create("Password", "password", ShareFormFieldTypePassword)}});
    std::vector<std::string> actions;
    platform::DictRef seen;
    // Validation here saves at once, so a return on the last field logs validate and then save.
    form->setValidateAction([&](ShareFormController& f) {
        actions.push_back("validate");
        f.saveForm();
    });
    form->setSaveAction([&](ShareFormController& f) {
        actions.push_back("save");
        seen = f.formValues();
    });
    form->setCancelAction([&](ShareFormController&) { actions.push_back("cancel"); });
    auto user = cell(*form, 0)->textField();
    auto password = cell(*form, 1)->textField();
    EXPECT_EQ(user->autocapitalizationType(), 0);
    EXPECT_EQ(user->autocorrectionType(), 1);
    EXPECT_TRUE(password->isSecureTextEntry());
    platform::LogCapture log;
    ASSERT_TRUE(Automation::typeText(user, "alice"));
    ASSERT_TRUE(Automation::typeText(password, "hunter2-secret"));
    EXPECT_EQ(form->activeField(), password);
    // The typed password appears neither in the screen dump nor in the description of formValues.
    EXPECT_EQ(Automation::dumpScreen().find("hunter2-secret"), std::string::npos);
    EXPECT_EQ(form->formValues()->description().find("hunter2-secret"), std::string::npos);

    ASSERT_TRUE(Automation::pressReturn(password)) << "return validates";
    EXPECT_EQ(actions, (std::vector<std::string>{"validate", "save"}));
    ASSERT_TRUE(seen);
    // The password is reported as a Secret whose reveal gives the typed text, while the username
    // is a plain string.
    auto secret = seen->get("password").as<platform::Secret>();
    ASSERT_TRUE(secret);
    EXPECT_EQ(secret->reveal(), "hunter2-secret");
    EXPECT_EQ(seen->get("username").str(), "alice");
    // After the save, the form's values are empty and the password field is cleared.
    EXPECT_TRUE(form->values()->empty());
    EXPECT_EQ(password->text(), "") << "the closed form keeps nothing";
    EXPECT_FALSE(log.contains("hunter2-secret"));

    // Cancel after a save still calls the cancel action.
    form->cancel();
    EXPECT_EQ(actions.back(), "cancel");
}

}  // namespace
