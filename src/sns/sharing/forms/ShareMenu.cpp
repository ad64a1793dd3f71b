/*
 * Shows the share menu: a two-section table of the sharers that can handle the current item, plus
 * an edit mode where each service can be hidden from the menu. Row data in tableData_ is rebuilt
 * from the share center's sharer lists, filtered by the item's type and by the exclusion names.
 * Those names are read from user defaults and kept in exclusions_ while editing. edit and save
 * switch modes and rebuild with fade animations, and only save writes the exclusions and logs out
 * newly hidden services. Selecting a row outside editing shares the item with that sharer and
 * dismisses the menu.
 */
#include "src/sns/sharing/forms/ShareMenu.h"

#include <algorithm>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NSIndexPath.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UISwitch.h"
#include "src/common/utils/CollatedOrder.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/lifecycle/Sharer.h"
#include "src/sns/sharing/lifecycle/SharerDelegate.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::sharing {

using platform::Value;
using platform::ui::NSIndexPathRef;
using platform::ui::TargetAction;
using platform::ui::UIBarButtonItem;
using platform::ui::UITableView;

namespace {

constexpr const char* kShareMenuCellIdentifier = "ShareMenuCell";
// Sections are built in this order, so section 0 is "actions" and section 1 is "services",
// matching the header titles.
constexpr const char* kShareMenuSectionKeys[] = {"actions", "services"};

}  // namespace

bool ShareMenu::shareItemWithSharer(const std::string& className, const ShareItemRef& item,
                                    const platform::ObjectRef& delegate) {
    const SharerRef sharer = Sharer::create(className);
    // An unknown class name makes no sharer, and nothing is shared.
    if (!sharer) return false;
    sharer->loadItem(item);
    auto* gate = dynamic_cast<ShareItemGate*>(delegate.get());
    // A delegate with the ShareItemGate role may veto; the sharer is then loaded but never
    // started.
    if (gate && !gate->aboutToShareItem(item, *sharer)) return false;
    sharer->share();
    return true;
}

void ShareMenu::setUpMenu() {
    setTitle(ShareLocalizedFormat("Share"));
    const auto self = selfAs<ShareMenu>();
    navigationItem()->setLeftBarButtonItem(UIBarButtonItem::createWithSystemItem(
        platform::ui::UIBarButtonSystemItemCancel, TargetAction(self, &ShareMenu::cancel)));
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::createWithSystemItem(
        platform::ui::UIBarButtonSystemItemEdit, TargetAction(self, &ShareMenu::edit)));
}

void ShareMenu::loadView() {
    auto table = UITableView::create(platform::ui::CGRectMake(0, 0, 320, 460), style_);
    table->setAutoresizingMask(platform::ui::UIViewAutoresizingFlexibleWidth |
                               platform::ui::UIViewAutoresizingFlexibleHeight);
    table->setSeparatorStyle(platform::ui::UITableViewCellSeparatorStyleSingleLine);
    // A "formBackgroundColor" setting that is not a color leaves the table's default background.
    if (auto color = setting("formBackgroundColor").as<platform::ui::UIColor>()) table->setBackgroundColor(color);
    table->setDataSource(shared_from_this());
    table->setDelegate(shared_from_this());
    setView(table);
}

std::shared_ptr<UITableView> ShareMenu::tableView() { return std::dynamic_pointer_cast<UITableView>(view()); }

void ShareMenu::setItem(ShareItemRef item) {
    item_ = std::move(item);
    // The rows depend on the item's share type, so a new item rebuilds them.
    rebuildTableDataAnimated(false);
}

// ---- table data ----

std::vector<ShareMenu::Row> ShareMenu::section(const std::string& key) const {
    std::vector<Row> rows;
    const platform::DictRef sharers = ShareCenter::sharersDictionary();
    const platform::ArrayRef names = sharers ? sharers->get(key).array() : nullptr;
    if (!names) return rows;
    // With no item, the undefined type is asked for, so only sharers that accept it appear.
    const int type = item_ ? item_->shareType() : ShareTypeUndefined;
    for (const Value& name : *names) {
        // Non-text entries are skipped, as are names with no sharer class or whose class cannot
        // share now or cannot share this type.
        if (!name.isString()) continue;
        const auto sharerClass = SharerClass::named(name.str());
        if (!sharerClass || !sharerClass->canShare() || !sharerClass->canShareType(type)) continue;
        rows.push_back({name.str(), sharerClass->sharerTitle()});
    }
    if (!settingFlag("shareMenuAlphabeticalOrder")) return rows;
    std::vector<std::optional<std::string>> titles;
    titles.reserve(rows.size());
    // The sort key is each row's title, not its class name; collatedOrder returns the row
    // positions in collated order.
    for (const Row& row : rows) titles.emplace_back(row.name);
    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    for (size_t i : common::utils::collatedOrder(titles)) sorted.push_back(rows[i]);
    return sorted;
}

std::vector<std::string> ShareMenu::storedExclusions() {
    const Value stored = platform::UserDefaults::standardUserDefaults()->objectForKey(kShareExcludedKey);
    std::vector<std::string> names;
    // The stored value may be a dictionary, whose keys are the names, or an array of name texts;
    // save writes the array form, and any other value yields no names.
    if (const platform::DictRef& dict = stored.dict())
        for (const auto& entry : *dict) names.push_back(entry.key);
    if (const platform::ArrayRef& array = stored.array())
        for (const Value& name : *array)
            if (name.isString()) names.push_back(name.str());
    return names;
}

std::vector<NSIndexPathRef> ShareMenu::excludedRowPaths() const {
    std::vector<NSIndexPathRef> paths;
    // Paths are positions in the current tableData_, so the result depends on whether it is taken
    // before or after a rebuild.
    for (size_t section = 0; section < tableData_.size(); ++section)
        for (size_t row = 0; row < tableData_[section].size(); ++row)
            if (isExcluded(tableData_[section][row].className))
                paths.push_back(
                    platform::ui::NSIndexPath::indexPathForRow(static_cast<int>(row), static_cast<int>(section)));
    return paths;
}

// Animated, the hidden services' rows fade in as editing starts and fade out as it ends.
void ShareMenu::rebuildTableDataAnimated(bool animated) {
    // Stored exclusions replace exclusions_ and drop any toggles not yet saved; save writes them
    // first, so nothing is lost there.
    exclusions_ = storedExclusions();
    const auto table = tableView();
    const bool editing = table && table->isEditing();
    // Leaving editing, the rows that go are counted where they stand before the rebuild.
    const std::vector<NSIndexPathRef> leaving =
        animated && !editing ? excludedRowPaths() : std::vector<NSIndexPathRef>{};
    tableData_.clear();
    for (const char* key : kShareMenuSectionKeys) {
        std::vector<Row> rows = section(key);
        // Outside editing, hidden services are dropped; while editing they stay, so their switches
        // can be turned back on.
        if (!editing) std::erase_if(rows, [this](const Row& row) { return isExcluded(row.className); });
        tableData_.push_back(std::move(rows));
    }
    if (!table) return;
    const std::vector<NSIndexPathRef> arriving =
        animated && editing ? excludedRowPaths() : std::vector<NSIndexPathRef>{};
    if (!arriving.empty()) table->insertRowsAtIndexPaths(arriving, platform::ui::UITableViewRowAnimationFade);
    else if (!leaving.empty()) table->deleteRowsAtIndexPaths(leaving, platform::ui::UITableViewRowAnimationFade);
    else table->reloadData();
}

const ShareMenu::Row* ShareMenu::rowDataAtIndexPath(const NSIndexPathRef& indexPath) const {
    // Returns null for a missing path or for any section or row outside tableData_, so callers can
    // skip stale paths.
    if (!indexPath || indexPath->section() < 0 || static_cast<size_t>(indexPath->section()) >= tableData_.size())
        return nullptr;
    const auto& rows = tableData_[static_cast<size_t>(indexPath->section())];
    if (indexPath->row() < 0 || static_cast<size_t>(indexPath->row()) >= rows.size()) return nullptr;
    return &rows[static_cast<size_t>(indexPath->row())];
}

bool ShareMenu::isExcluded(const std::string& className) const {
    return std::find(exclusions_.begin(), exclusions_.end(), className) != exclusions_.end();
}

void ShareMenu::toggleExclusion(const std::string& className) {
    const auto found = std::find(exclusions_.begin(), exclusions_.end(), className);
    // Toggling changes only memory until save writes it.
    if (found == exclusions_.end()) exclusions_.push_back(className);
    else exclusions_.erase(found);
}

// ---- editing ----

void ShareMenu::edit() {
    // Editing is switched on before the rebuild, which reads the table's editing state to keep the
    // hidden rows and insert them.
    tableView()->setEditing(true, true);
    rebuildTableDataAnimated(true);
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::createWithSystemItem(
        platform::ui::UIBarButtonSystemItemDone, TargetAction(selfAs<ShareMenu>(), &ShareMenu::save)));
}

// Services hidden since the last save are logged out only now: leaving without Done keeps
// every login.
void ShareMenu::save() {
    // The stored list from before this save decides which names are newly hidden.
    const std::vector<std::string> before = storedExclusions();
    auto stored = platform::Array::make();
    for (const std::string& name : exclusions_) stored->add(Value(name));
    platform::UserDefaults::standardUserDefaults()->setObject(kShareExcludedKey, Value(stored));
    for (const std::string& name : exclusions_)
        if (std::find(before.begin(), before.end(), name) == before.end()) ShareCenter::logoutOfService(name);
    // Editing is switched off before the rebuild, so the hidden rows are removed and their
    // deletion is animated.
    tableView()->setEditing(false, true);
    rebuildTableDataAnimated(true);
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::createWithSystemItem(
        platform::ui::UIBarButtonSystemItemEdit, TargetAction(selfAs<ShareMenu>(), &ShareMenu::edit)));
}

// Dismisses through the share center helper without saving any edits.
void ShareMenu::cancel() { ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(true); }

// ---- table ----

int ShareMenu::numberOfSectionsInTableView(UITableView&) { return static_cast<int>(tableData_.size()); }

int ShareMenu::numberOfRowsInSection(UITableView&, int section) {
    if (section < 0 || static_cast<size_t>(section) >= tableData_.size()) return 0;
    return static_cast<int>(tableData_[static_cast<size_t>(section)].size());
}

std::string ShareMenu::titleForHeaderInSection(UITableView& table, int section) {
    // An empty section has no header, and any section other than 0 is titled "Services".
    if (numberOfRowsInSection(table, section) == 0) return {};
    return ShareLocalizedFormat(section == 0 ? "Actions" : "Services");
}

std::shared_ptr<platform::ui::UITableViewCell> ShareMenu::cellForRowAtIndexPath(UITableView& table,
                                                                                const NSIndexPathRef& indexPath) {
    auto cell = std::dynamic_pointer_cast<ShareCustomShareMenuCell>(
        table.dequeueReusableCellWithIdentifier(kShareMenuCellIdentifier));
    if (!cell)
        cell = platform::ui::UITableViewCell::makeCell<ShareCustomShareMenuCell>(
            platform::ui::UITableViewCellStyleDefault, kShareMenuCellIdentifier);
    if (const Row* row = rowDataAtIndexPath(indexPath))
        cell->showRow(row->name, table.isEditing(), !isExcluded(row->className));
    return cell;
}

void ShareMenu::didSelectRowAtIndexPath(UITableView& table, const NSIndexPathRef& indexPath) {
    const Row* row = rowDataAtIndexPath(indexPath);
    if (!row) return;
    // The class name is copied out of tableData_ so it does not depend on that storage staying
    // unchanged during sharing.
    const std::string className = row->className;
    if (!table.isEditing()) {
        // Keeps the menu alive through sharing and dismissal, which may release its other
        // references.
        const auto keep = selfAs<ShareMenu>();
        shareItemWithSharer(className, item_, shareDelegate_);
        // Dismissal happens whether or not the sharer started.
        ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(true);
        return;
    }
    toggleExclusion(className);
    // The visible cell's switch is flipped in place instead of reloading the row; a cell drawn
    // later takes its state from isExcluded.
    if (auto cell = std::dynamic_pointer_cast<ShareCustomShareMenuCell>(table.cellForRowAtIndexPath(indexPath)))
        if (auto toggle = cell->editingSwitch()) toggle->setOn(!isExcluded(className), true);
    table.deselectRowAtIndexPath(indexPath, true);
}

void ShareMenu::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    // The helper is told the menu is gone once it has left the screen.
    ShareCenter::currentHelper()->viewWasDismissed();
}

// ---- cell ----

void ShareCustomShareMenuCell::showRow(const std::string& name, bool editing, bool shown) {
    textLabel()->setText(name);
    if (!editing) {
        // Outside editing, a reused cell's switch is removed and the disclosure arrow is shown.
        setAccessoryView(nullptr);
        setAccessoryType(platform::ui::UITableViewCellAccessoryDisclosureIndicator);
        return;
    }
    auto toggle = editingSwitch();
    // A cell reused from editing keeps its switch, so a new switch is made only when none is
    // attached.
    if (!toggle) {
        toggle = platform::ui::UISwitch::create();
        // The switch ignores touches, so a tap goes to the row and didSelectRowAtIndexPath does
        // the toggling.
        toggle->setUserInteractionEnabled(false);
    }
    toggle->setOn(shown);
    setAccessoryView(toggle);
}

std::shared_ptr<platform::ui::UISwitch> ShareCustomShareMenuCell::editingSwitch() const {
    // This is null when the accessory is not a switch, as outside editing.
    return std::dynamic_pointer_cast<platform::ui::UISwitch>(accessoryView());
}

}  // namespace sns::sharing
