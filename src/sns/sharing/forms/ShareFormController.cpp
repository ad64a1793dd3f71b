/*
 * Runs a table form whose rows live in sections_ and are drawn by reused field cells. values_
 * collects what reused cells hand back and the options picked, and formValuesForSection lays
 * visible cells' values over it. The Done button and the Return key lead to validateForm and the
 * validate action; saveForm and cancel both close, which hides the screen through ShareCenter and
 * empties values_ and the visible cells. An option row pushes a picker whose answer comes back
 * through ShareFormOptionControllerPickedOption, which stores it and reloads the table.
 */
#include "src/sns/sharing/forms/ShareFormController.h"

#include <algorithm>

#include "platform/ui/StringDrawing.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "src/sns/sharing/forms/ShareFormFieldCell.h"
#include "src/sns/sharing/forms/ShareFormOptionController.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/lifecycle/Sharer.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::sharing {

using namespace platform::ui;
using platform::Value;

namespace {

constexpr double kFormLabelFontSize = 17;

// With this setting on, labels become placeholders and no label width is measured.
bool formUsesPlaceholders() { return settingFlag("usePlaceholders"); }

bool formIsOptionRow(const ShareFormFieldSettings& row) { return row.type() == ShareFormFieldTypeOptionPicker; }

// An option row's shown value is its own only when it differs from where it started.
bool formIsStartValue(const ShareFormFieldSettings& row, const Value& value) {
    // For an option row starting at "Public", a shown "Public" counts as the start value and
    // "Friends" does not; rows of any other type never match.
    return formIsOptionRow(row) && row.start() && value.isString() && value.str() == *row.start();
}

}  // namespace

std::shared_ptr<ShareFormController> ShareFormController::create(UITableViewStyle style,
                                                                 std::optional<std::string> title,
                                                                 std::string rightButtonTitle) {
    // makeForm runs setUpForm only after make<T> has built the object, because setUpForm binds the
    // buttons through selfAs.
    return makeForm<ShareFormController>(style, std::move(title), std::move(rightButtonTitle));
}

std::shared_ptr<ShareCustomFormController> ShareCustomFormController::create(UITableViewStyle style,
                                                                             std::optional<std::string> title,
                                                                             std::string rightButtonTitle) {
    return makeForm<ShareCustomFormController>(style, std::move(title), std::move(rightButtonTitle));
}

void ShareFormController::setUpForm(std::optional<std::string> title, std::string rightButtonTitle) {
    if (title) setTitle(*title);
    const auto self = selfAs<ShareFormController>();
    navigationItem()->setLeftBarButtonItem(UIBarButtonItem::createWithSystemItem(
        UIBarButtonSystemItemCancel, TargetAction(self, &ShareFormController::cancel)));
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::createWithTitle(
        std::move(rightButtonTitle), UIBarButtonItemStyleDone, TargetAction(self, &ShareFormController::validateForm)));
}

// ---- sections and values ----

void ShareFormController::addSection(std::vector<ShareFormFieldSettingsRef> rows, std::optional<std::string> header,
                                     std::optional<std::string> footer) {
    // Only the first section is measured, and labelWidth_ only grows through max.
    if (sections_.empty() && !formUsesPlaceholders()) {
        const UIFontRef font = UIFont::boldSystemFontOfSize(kFormLabelFontSize);
        // Null rows and types other than text skip measuring, e.g. labels 40 and 78 wide give 78.
        for (const auto& row : rows)
            if (row && row->isTextType())
                labelWidth_ = std::max(labelWidth_, string_drawing::sizeWithFont(row->label(), font).width);
    }
    sections_.push_back({std::move(rows), std::move(header), std::move(footer)});
    // Before the view loads there is nothing to reload; the table reads sections_ when it is
    // built.
    if (isViewLoaded()) tableView()->reloadData();
}

ShareFormFieldSettingsRef ShareFormController::rowSettingsForIndexPath(const NSIndexPathRef& indexPath) const {
    // A null or out-of-range path gives nullptr, which callers treat as "no row".
    if (!indexPath || indexPath->section() < 0 || size_t(indexPath->section()) >= sections_.size()) return nullptr;
    const auto& rows = sections_[size_t(indexPath->section())].rows;
    return indexPath->row() >= 0 && size_t(indexPath->row()) < rows.size() ? rows[size_t(indexPath->row())] : nullptr;
}

platform::DictRef ShareFormController::formValues() { return formValuesForSection(0); }

platform::DictRef ShareFormController::formValuesForSection(int section) {
    auto result = platform::Dictionary::make();
    if (section < 0 || size_t(section) >= sections_.size()) return result;
    const auto& rows = sections_[size_t(section)].rows;
    for (size_t i = 0; i < rows.size(); ++i) {
        const ShareFormFieldSettingsRef& row = rows[i];
        // Only rows on screen yield a cell here; the others fall back to values_.
        auto cell = isViewLoaded() ? std::dynamic_pointer_cast<ShareFormFieldCell>(tableView()->cellForRowAtIndexPath(
                                         NSIndexPath::indexPathForRow(int(i), section)))
                                   : nullptr;
        // The settings check skips a cell that has since been reused for a different row.
        if (cell && cell->settings() == row) {
            const Value value = cell->getValue();
            if (value.present()) {
                // An option row at its start value is left out, and the continue also skips any
                // kept value for it.
                if (!formIsStartValue(*row, value)) result->set(row->key(), value);
                continue;
            }
        }
        if (const Value kept = values_->get(row->key()); kept.present()) result->set(row->key(), kept);
    }
    return result;
}

std::string ShareFormController::textOf(const Value& value) {
    // A Secret is revealed first, so textOf hands back a password as plain text; secretOf keeps it
    // wrapped.
    if (auto secret = value.as<platform::Secret>()) return secret->reveal();
    return value.isNil() ? std::string() : value.description();
}

platform::Secret ShareFormController::secretOf(const Value& value) {
    if (auto secret = value.as<platform::Secret>()) return *secret;
    return platform::Secret(textOf(value));
}

std::string ShareFormController::textValue(std::string_view key, int section) {
    return textOf(formValuesForSection(section)->get(key));
}

platform::Secret ShareFormController::secretValue(std::string_view key, int section) {
    return secretOf(formValuesForSection(section)->get(key));
}

// A reused cell hands what it showed for its old row to `values`, so edits survive scrolling.
void ShareFormController::keepValueOf(ShareFormFieldCell& cell) {
    const ShareFormFieldSettingsRef& old = cell.settings();
    // values_ is keyed by row key, so a cell with no row or an empty key has nothing to keep.
    if (!old || old->key().empty()) return;
    const Value value = cell.getValue();
    // Start values are not kept, so an untouched option row stays out of values_.
    if (value.present() && !formIsStartValue(*old, value)) values_->set(old->key(), value);
}

Value ShareFormController::shownValueFor(const ShareFormFieldSettings& row) const {
    // Priority: a kept value, then nothing when the row has no start, then an option row's current
    // indexes (unless none), then the start text.
    if (Value kept = values_->get(row.key()); kept.present()) return kept;
    if (!row.start()) return {};
    if (formIsOptionRow(row) && row.optionPickerInfo()) {
        const Value indexes = row.optionPickerInfo()->get(kShareOptionCurIndexes);
        if (indexes.isString() && indexes.str() != kShareOptionNone)
            return Value(row.optionPickerValueForIndexes(indexes.str()));
    }
    return Value(*row.start());
}

void ShareFormController::clearValues() {
    values_->removeAll();
    if (!isViewLoaded()) return;
    // Visible cells are cleared as well; otherwise keepValueOf would copy their old values back
    // into values_ when they are reused.
    for (const auto& cell : tableView()->visibleCells())
        if (auto field = std::dynamic_pointer_cast<ShareFormFieldCell>(cell)) field->clearValue();
}

// ---- actions ----

void ShareFormController::validateForm() {
    // Editing ends before the validate action reads the values.
    if (auto field = activeField()) (void)field->resignFirstResponder();
    // The strong reference keeps the form alive while the action runs, even if the action drops
    // its other owners.
    const auto keep = selfAs<ShareFormController>();
    if (validate_) validate_(*this);
}

void ShareFormController::saveForm() {
    const auto keep = selfAs<ShareFormController>();
    if (save_) save_(*this);
    // Save runs before close because close clears the values.
    close();
}

void ShareFormController::cancel() {
    const auto keep = selfAs<ShareFormController>();
    // Close runs first, so the cancel action sees a form that is already cleared.
    close();
    if (cancel_) cancel_(*this);
}

void ShareFormController::close() {
    ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(true);
    clearValues();
}

void ShareFormController::ShareFormOptionControllerPickedOption(ShareFormOptionController& picker,
                                                                const std::optional<std::string>& picked) {
    const ShareFormFieldSettingsRef& row = picker.settings();
    if (picked && row) {
        const bool none = *picked == kShareOptionNone;
        // Picking none forgets the kept value; the cell falls back to the row's start.
        if (none) values_->remove(row->key());
        else values_->set(row->key(), Value(*picked));
        // Only the first section is searched for a cell to update; rows elsewhere change only
        // through values_ and the reload.
        const auto& rows = sections_.empty() ? std::vector<ShareFormFieldSettingsRef>() : sections_.front().rows;
        const auto at = std::find(rows.begin(), rows.end(), row);
        if (at != rows.end() && isViewLoaded())
            if (auto cell = std::dynamic_pointer_cast<ShareFormFieldCell>(
                    tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(int(at - rows.begin()), 0))))
                cell->setValue(none ? (row->start() ? Value(*row->start()) : Value()) : Value(*picked));
        if (isViewLoaded()) tableView()->reloadData();
    }
    // The picker is popped in every case, including when no option came back or there is no row.
    if (auto nav = navigationController()) (void)nav->popViewControllerAnimated(true);
}

// ---- table ----

std::shared_ptr<UITableView> ShareFormController::tableView() { return std::dynamic_pointer_cast<UITableView>(view()); }

int ShareFormController::numberOfSectionsInTableView(UITableView&) { return int(sections_.size()); }

int ShareFormController::numberOfRowsInSection(UITableView&, int section) {
    // Out-of-range sections get no rows, and in the two methods below no titles.
    return section >= 0 && size_t(section) < sections_.size() ? int(sections_[size_t(section)].rows.size()) : 0;
}

std::string ShareFormController::titleForHeaderInSection(UITableView&, int section) {
    return section >= 0 && size_t(section) < sections_.size() ? sections_[size_t(section)].header.value_or("") : "";
}

std::string ShareFormController::titleForFooterInSection(UITableView&, int section) {
    return section >= 0 && size_t(section) < sections_.size() ? sections_[size_t(section)].footer.value_or("") : "";
}

std::shared_ptr<ShareFormFieldCell> ShareFormController::cellForRow(UITableView& table,
                                                                    const ShareFormFieldSettingsRef& row) {
    // Option rows have their own identifier, so option cells and text cells are never reused for
    // each other.
    const char* identifier = formIsOptionRow(*row) ? kShareFormOptionCellIdentifier : kShareFormCellIdentifier;
    if (auto reused =
            std::dynamic_pointer_cast<ShareFormFieldCell>(table.dequeueReusableCellWithIdentifier(identifier))) {
        // This runs while the reused cell still holds its old row's settings; the caller sets the
        // new ones afterwards.
        keepValueOf(*reused);
        return reused;
    }
    // Only a new cell gets the form and the font colour; a reused cell keeps what it was given.
    auto cell = ShareCustomFormFieldCell::create(identifier);
    cell->setForm(selfAs<ShareFormController>());
    if (auto color = setting("formFontColor").as<UIColor>()) cell->textLabel()->setTextColor(color);
    return cell;
}

std::shared_ptr<UITableViewCell> ShareFormController::cellForRowAtIndexPath(UITableView& table,
                                                                            const NSIndexPathRef& indexPath) {
    const ShareFormFieldSettingsRef row = rowSettingsForIndexPath(indexPath);
    // A path with no row settings gets a plain empty cell.
    if (!row) return UITableViewCell::create(UITableViewCellStyleDefault, kShareFormCellIdentifier);
    auto cell = cellForRow(table, row);
    cell->setSettings(row);
    // Option rows always keep their visible label, even in placeholder mode.
    if (formUsesPlaceholders() && !formIsOptionRow(*row)) {
        cell->textField()->setPlaceholder(row->label());
        // In placeholder mode only a switch row keeps a label text.
        cell->textLabel()->setText(row->type() == ShareFormFieldTypeSwitch ? row->label() : std::string());
    } else {
        cell->setLabelWidth(labelWidth_);
        cell->textLabel()->setText(row->label());
    }
    // The value goes in last, after the row's settings and label.
    cell->setValue(shownValueFor(*row));
    return cell;
}

void ShareFormController::didSelectRowAtIndexPath(UITableView&, const NSIndexPathRef& indexPath) {
    const ShareFormFieldSettingsRef row = rowSettingsForIndexPath(indexPath);
    if (!row || !formIsOptionRow(*row)) return;
    auto picker = ShareFormOptionController::create(row, selfAs<ShareFormController>());
    // The picker is registered with the delegate only when that delegate is a Sharer.
    if (auto sharer = std::dynamic_pointer_cast<Sharer>(delegate())) sharer->setCurOptionController(picker);
    if (auto nav = navigationController()) nav->pushViewController(picker, true);
}

// ---- text fields ----

void ShareFormController::textFieldDidBeginEditing(UITextField& field) {
    // Held weakly, so a field that is gone is not kept alive.
    activeField_ = std::dynamic_pointer_cast<UITextField>(field.shared_from_this());
}

bool ShareFormController::textFieldShouldReturn(UITextField&) {
    // The Return key submits the form.
    validateForm();
    return true;
}

// ---- life cycle ----

void ShareFormController::loadView() {
    // The starting size is resized by the autoresizing mask to fill the parent.
    auto table = UITableView::create(CGRectMake(0, 0, 320, 460), style_);
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    table->setSeparatorStyle(UITableViewCellSeparatorStyleSingleLine);
    table->setDataSource(shared_from_this());
    table->setDelegate(shared_from_this());
    setView(table);
}

void ShareFormController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (auto color = setting("formBackgroundColor").as<UIColor>()) tableView()->setBackgroundColor(color);
}

void ShareFormController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // Selects the first row of the first section without scrolling; an empty form selects nothing.
    if (autoSelect_ && !sections_.empty() && !sections_.front().rows.empty())
        tableView()->selectRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0), false, UITableViewScrollPositionNone);
}

void ShareFormController::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    const auto nav = navigationController();
    // ShareCenter is told only when the navigation controller is left with no top screen.
    if (nav && !nav->topViewController()) ShareCenter::currentHelper()->viewWasDismissed();
}

}  // namespace sns::sharing
