/*
 * Runs the pick list for one option row and keeps all choice state in the row's option dictionary,
 * not in the controller. create ties the settings to a weak form reference, and viewDidLoad calls
 * updateFromOptions. For a fetched list, updateFromOptions asks the provider once, and the answer
 * comes back through optionsEnumerated, which stores the items and reloads the table. A tap either
 * answers the form at once or, with several choices allowed, toggles indexes until done or cancel
 * answers. The form and the provider are both held weakly.
 */
#include "src/sns/sharing/forms/ShareFormOptionController.h"

#include <algorithm>
#include <vector>

#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITableViewCell.h"
#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/forms/ShareFormController.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::sharing {

using namespace platform::ui;
using platform::Value;

namespace {

constexpr const char* kOptionCellIdentifier = "OptionListCell";

// This is the inverse of ShareOptionIndexes: {} gives "-1" and {1,3} gives "1,3".
std::string optionJoin(const std::vector<size_t>& indexes) {
    if (indexes.empty()) return kShareOptionNone;
    std::string joined;
    for (size_t index : indexes) joined += (joined.empty() ? "" : ",") + std::to_string(index);
    return joined;
}

}  // namespace

std::shared_ptr<ShareFormOptionController> ShareFormOptionController::create(
    ShareFormFieldSettingsRef settings, const std::shared_ptr<ShareFormController>& client) {
    auto picker = UIViewController::make<ShareFormOptionController>();
    picker->settings_ = std::move(settings);
    picker->client_ = client;
    if (picker->settings_ && picker->settings_->optionPickerInfo())
        picker->setTitle(picker->settings_->optionPickerInfo()->get(kShareOptionTitle).description());
    return picker;
}

// ---- the information ----

platform::ArrayRef ShareFormOptionController::items() const {
    const auto& info = settings_ ? settings_->optionPickerInfo() : nullptr;
    return info ? info->get(kShareOptionItemsList).array() : nullptr;
}

std::string ShareFormOptionController::curIndexes() const {
    const auto& info = settings_ ? settings_->optionPickerInfo() : nullptr;
    const Value indexes = info ? info->get(kShareOptionCurIndexes) : Value();
    // A missing or non-text entry reads as "-1", which parses to no choice.
    return indexes.isString() ? indexes.str() : std::string(kShareOptionNone);
}

void ShareFormOptionController::setCurIndexes(const std::string& indexes) {
    if (settings_ && settings_->optionPickerInfo())
        settings_->optionPickerInfo()->set(kShareOptionCurIndexes, Value(indexes));
}

bool ShareFormOptionController::allowsMultiple() const {
    const auto& info = settings_ ? settings_->optionPickerInfo() : nullptr;
    return info && info->get(kShareOptionAllowMultiple).boolValue();
}

// "-1" becomes the index; a chosen index goes (leaving "-1" when none remain); another is added.
void ShareFormOptionController::toggleIndex(size_t index) {
    // Example: toggling 3 on "1,3" gives "1", then toggling 1 gives "-1", then toggling 4 gives
    // "4".
    std::vector<size_t> chosen = ShareOptionIndexes(curIndexes());
    if (const auto at = std::find(chosen.begin(), chosen.end(), index); at != chosen.end()) chosen.erase(at);
    else chosen.push_back(index);
    setCurIndexes(optionJoin(chosen));
}

// ---- fetching ----

void ShareFormOptionController::updateFromOptions() {
    const auto& info = settings_ ? settings_->optionPickerInfo() : nullptr;
    const bool isStatic = info && info->get(kShareOptionStatic).boolValue();
    // A live provider() means a fetch is underway, and didLoad_ means one has answered; either one
    // skips asking again.
    if (!isStatic && !provider() && !didLoad_ && settings_) {
        ShareActivityIndicator::currentIndicator()->displayActivity(ShareLocalizedFormat("Loading..."));
        const platform::ObjectRef source = settings_->optionProvider();
        // provider_ is set before asking, because a provider that answers inside this call resets
        // it; assigning it afterwards would leave a finished fetch marked as running.
        provider_ = source;
        // A provider object without the ShareFormOptionProvider role is recorded but never asked.
        if (auto* role = dynamic_cast<ShareFormOptionProvider*>(source.get()))
            role->ShareFormOptionControllerEnumerateOptions(*this);
    } else {
        ShareActivityIndicator::currentIndicator()->hide();
    }
    // The table is reloaded only once the view exists; before loadView there is no table.
    if (isViewLoaded()) tableView()->reloadData();
}

void ShareFormOptionController::optionsEnumerated(const platform::ArrayRef& fetched) {
    // didLoad_ is set before updateFromOptions below, so that call takes the hiding branch instead
    // of asking again.
    didLoad_ = true;
    provider_.reset();
    if (settings_ && settings_->optionPickerInfo())
        settings_->optionPickerInfo()->set(kShareOptionItemsList, fetched ? Value(fetched) : Value());
    const size_t count = fetched ? fetched->count() : 0;
    const std::vector<size_t> chosen = ShareOptionIndexes(curIndexes());
    // Example: "1,4" against three fetched items resets to "-1" because 4 is past the list, while
    // "0,2" stays.
    if (std::any_of(chosen.begin(), chosen.end(), [count](size_t index) { return index >= count; }))
        setCurIndexes(kShareOptionNone);
    updateFromOptions();
    if (allowsMultiple()) addDoneButton();
}

void ShareFormOptionController::optionsEnumerationFailedWithError(const platform::ErrorRef&) {
    // Clearing the provider first means the cancel triggered by the alert sends no cancel-fetch
    // call for a fetch that has already ended.
    provider_.reset();
    auto alert = UIAlertView::create(
        ShareLocalizedFormat("No Options"),
        ShareLocalizedFormat("%@ %@", {Value(ShareLocalizedFormat("Could not find any")), Value(title())}),
        shared_from_this(), ShareLocalizedFormat("Cancel"));
    alert->show();
}

void ShareFormOptionController::alertViewClickedButtonAtIndex(UIAlertView&, int) { cancel(); }

// ---- answers ----

void ShareFormOptionController::cancel() {
    // Holds a strong reference for the whole call, since the form's answer pops this list and may
    // drop its other references.
    const auto keep = selfAs<ShareFormOptionController>();
    ShareActivityIndicator::currentIndicator()->hide();
    // The provider is told to stop only while its fetch is still outstanding.
    if (const platform::ObjectRef source = provider(); source && !didLoad_)
        if (auto* role = dynamic_cast<ShareFormOptionProvider*>(source.get()))
            role->ShareFormOptionControllerCancelEnumerateOptions(*this);
    // std::nullopt tells the form that nothing was picked.
    if (auto form = client()) form->ShareFormOptionControllerPickedOption(*this, std::nullopt);
}

void ShareFormOptionController::done() {
    const auto keep = selfAs<ShareFormOptionController>();
    if (auto form = client())
        form->ShareFormOptionControllerPickedOption(*this, settings_->optionPickerValueForIndexes(curIndexes()));
}

void ShareFormOptionController::addDoneButton() {
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::createWithSystemItem(
        UIBarButtonSystemItemDone,
        TargetAction(selfAs<ShareFormOptionController>(), &ShareFormOptionController::done)));
}

// ---- table ----

std::shared_ptr<UITableView> ShareFormOptionController::tableView() {
    // This is null before loadView, or when the view is not a table.
    return std::dynamic_pointer_cast<UITableView>(view());
}

int ShareFormOptionController::numberOfRowsInSection(UITableView&, int) {
    const platform::ArrayRef list = items();
    return list ? int(list->count()) : 0;
}

std::shared_ptr<UITableViewCell> ShareFormOptionController::cellForRowAtIndexPath(UITableView& table,
                                                                                  const NSIndexPathRef& indexPath) {
    auto cell = table.dequeueReusableCellWithIdentifier(kOptionCellIdentifier);
    if (!cell) cell = UITableViewCell::create(UITableViewCellStyleDefault, kOptionCellIdentifier);
    const platform::ArrayRef list = items();
    const size_t row = size_t(indexPath->row());
    // A row past the items shows empty text.
    cell->textLabel()->setText(list && row < list->count() ? list->at(row).description() : std::string());
    const std::vector<size_t> chosen = ShareOptionIndexes(curIndexes());
    // Checkmarks are re-read from "curIndexes" on every draw, so reloading one row is enough to
    // show a toggle.
    const bool checked = std::find(chosen.begin(), chosen.end(), row) != chosen.end();
    cell->setAccessoryType(checked ? UITableViewCellAccessoryCheckmark : UITableViewCellAccessoryNone);
    return cell;
}

void ShareFormOptionController::didSelectRowAtIndexPath(UITableView& table, const NSIndexPathRef& indexPath) {
    const platform::ArrayRef list = items();
    const size_t row = size_t(indexPath->row());
    // Taps outside the current items are ignored.
    if (!list || row >= list->count()) return;
    if (allowsMultiple()) {
        toggleIndex(row);
        table.reloadRowsAtIndexPaths({indexPath}, UITableViewRowAnimationFade);
        return;
    }
    // A single choice records just this index and answers the form with its text at once.
    setCurIndexes(std::to_string(row));
    const auto keep = selfAs<ShareFormOptionController>();
    if (auto form = client()) form->ShareFormOptionControllerPickedOption(*this, list->at(row).description());
}

// ---- life cycle ----

void ShareFormOptionController::loadView() {
    auto table = UITableView::create(CGRectMake(0, 0, 320, 460), UITableViewStylePlain);
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The controller is both the data source and the delegate of its own table.
    table->setDataSource(shared_from_this());
    table->setDelegate(shared_from_this());
    setView(table);
}

void ShareFormOptionController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // This either asks the provider or hides the progress box, then reloads the table, which now
    // exists.
    updateFromOptions();
    navigationItem()->setLeftBarButtonItem(UIBarButtonItem::createWithSystemItem(
        UIBarButtonSystemItemCancel,
        TargetAction(selfAs<ShareFormOptionController>(), &ShareFormOptionController::cancel)));
    // A fixed list of several choices is finished by Done too (a fetched one gets it once its
    // items arrive).
    const auto& info = settings_ ? settings_->optionPickerInfo() : nullptr;
    if (allowsMultiple() && info && info->get(kShareOptionStatic).boolValue()) addDoneButton();
}

}  // namespace sns::sharing
