/*
 * Runs "My Reports". Two tabs pick the waiting or the finished queue. queryRecords reads that
 * queue from ReportQueue, hands each report not yet uploaded to the uploader, and fills recordList
 * for the table. The uploader reports back through two methods. uploaderUpdateProgress stores the
 * fraction per tabId in progress_ for cells made later and updates the matching visible row.
 * uploaderDidUpload drops that fraction and rereads the list. In edit mode a deletion removes the
 * report from BQueue before the rows change.
 */
#include "src/app/report/screens/ReportUploadViewController.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UINib.h"
#include "src/app/core/AppConf.h"
#include "src/app/core/BQueue.h"
#include "src/app/report/ReportQueue.h"
#include "src/app/report/screens/ReportUploadViewCell.h"
#include "src/common/ext/BToolBar.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/UIFunctions.h"

namespace app::report {

using namespace platform::ui;
using platform::Value;

namespace {

// One group holding two options, with values "0" and "1"; the chosen option's dictionary comes
// back to mediaTypeViewDidSelected.
platform::ArrayRef reportUploadTabItems() {
    auto options = platform::Array::of({Value(platform::Dictionary::of({{"value", "0"}, {"name", "上传队列"}})),
                                        Value(platform::Dictionary::of({{"value", "1"}, {"name", "上传完成"}}))});
    return platform::Array::of({Value(platform::Dictionary::of({{"options", Value(options)}}))});
}

// The tab bar spans the top at its row height. The Edit button goes into owner.bottomBar, so it is
// added only after addBottomBar.
std::shared_ptr<UIView> reportUploadBuildLayout(ReportUploadViewController& owner) {
    auto root = UIView::create(CGRectMake(0, 0, 320, 416));
    root->setBackgroundColor(UIColor::whiteColor());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto bar = media::MediaTypeView::create(CGRectMake(0, 0, 320, media::MediaTypeView::kRowHeight));
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(bar);
    owner.setTopTabbar(bar);
    ReportBaseViewController::addBottomBar(owner, *root);
    owner.editButton =
        reportBarButton(8, false, NSLocalizedString("Edit"),
                        TargetAction(owner.selfAs<ReportUploadViewController>(), &ReportUploadViewController::edit));
    owner.bottomBar->addSubview(owner.editButton);
    return root;
}

}  // namespace

// ---- creation ----

void ReportUploadViewController::registerNib() { UINib::registerScreenNib(kReportUploadNib, &reportUploadBuildLayout); }

std::shared_ptr<ReportUploadViewController> ReportUploadViewController::create() {
    UINib::registerIfMissing(kReportUploadNib, &registerNib);
    return UIViewController::makeWithNib<ReportUploadViewController>(kReportUploadNib);
}

ReportUploadViewController::~ReportUploadViewController() {
    // The screen detaches itself, so no progress report reaches a screen being destroyed.
    if (uploader_) uploader_->clearDelegate(this);
}

// ---- loading ----

void ReportUploadViewController::viewDidLoad() {
    ReportBaseViewController::viewDidLoad();
    setTitle(NSLocalizedString("My Reports"));
    auto self = selfAs<ReportUploadViewController>();
    uploader_ = ReportUploader::uploader();
    // The delegate is set before the first reload, so progress for the reports that reload queues
    // reaches this screen.
    uploader_->setDelegate(self);
    // placeTabBar moves the table relative to its current frame, and this is its only call.
    placeTabBar();
    auto bar = std::dynamic_pointer_cast<media::MediaTypeView>(topTabbar());
    if (bar) {
        bar->setDelegate(self);
        if (config() && config()->color()) bar->setSelecteColor(config()->color());
        bar->setItems(reportUploadTabItems());
    }
    reload();
}

// The tabs on top of the content frame, the rows between them and the bottom bar.
void ReportUploadViewController::placeTabBar() {
    if (!topTabbar() || !tableView()) return;
    const CGRect f = frame();
    const CGFloat barHeight = media::MediaTypeView::kRowHeight;
    topTabbar()->setFrame(CGRectMake(f.origin.x, f.origin.y, f.size.width, barHeight));
    const CGRect t = tableView()->frame();
    // The table starts one bar height lower and is one bar height shorter, so its bottom edge
    // stays where it was.
    tableView()->setFrame(CGRectMake(t.origin.x, t.origin.y + barHeight, t.size.width, t.size.height - barHeight));
}

void ReportUploadViewController::viewDidAppear(bool animated) {
    ReportBaseViewController::viewDidAppear(animated);
    // The list is reread on each appearance, so reports queued or finished while the screen was
    // covered show up.
    reload();
}

std::vector<ReportRecordRef> ReportUploadViewController::queryRecords(const std::string& qid) {
    std::vector<ReportRecordRef> records = ReportQueue::getReportRecordsByQueue(qid);
    if (uploader_)
        for (const ReportRecordRef& record : records)
            if (!record->isUploaded) uploader_->addQueue(record);
    return records;
}

void ReportUploadViewController::showUploadRecords() {
    showType_ = kWaitingTab;
    recordList = queryRecords(kReportQueueUpload);
    if (tableView()) tableView()->reloadData();
}

void ReportUploadViewController::showCompleteRecords() {
    showType_ = kUploadedTab;
    recordList = queryRecords(kReportQueueComplete);
    // The finished queue is listed in the reverse of the order ReportQueue returns.
    std::reverse(recordList.begin(), recordList.end());
    if (tableView()) tableView()->reloadData();
}

void ReportUploadViewController::reload() {
    if (showType_ == kUploadedTab) showCompleteRecords();
    else showUploadRecords();
}

void ReportUploadViewController::edit(platform::Object*) {
    if (tableView()) tableView()->setEditing(!tableView()->isEditing(), true);
}

float ReportUploadViewController::progressForRecord(int tabId) const {
    const auto found = progress_.find(tabId);
    // A report the uploader has not reported on yet shows 0.
    return found == progress_.end() ? 0.0f : found->second;
}

// ---- tabs and the engine ----

void ReportUploadViewController::mediaTypeViewDidSelected(media::MediaTypeView&, const platform::DictRef& param) {
    const Value value = param ? param->get("value") : Value();
    // A missing param, or a value that is neither a string nor a number, falls back to the waiting
    // tab.
    const bool uploaded = (value.isString() || value.isNumber()) && value.intValue() == kUploadedTab;
    if (uploaded) showCompleteRecords();
    else showUploadRecords();
}

void ReportUploadViewController::uploaderUpdateProgress(ReportUploader&, ReportRecord& record, float progress) {
    // The fraction is stored first, so a row that scrolls into view later gets it through
    // cellForRowAtIndexPath.
    progress_[record.tabId] = progress;
    if (!tableView()) return;
    for (const NSIndexPathRef& indexPath : tableView()->indexPathsForVisibleRows()) {
        auto cell = std::dynamic_pointer_cast<ReportUploadViewCell>(tableView()->cellForRowAtIndexPath(indexPath));
        // Cells are matched by tabId, not by row, because the list may have been reread since they
        // were filled; the loop stops at the first match.
        if (!cell || !cell->record() || cell->record()->tabId != record.tabId) continue;
        cell->setProgress(progress);
        return;
    }
}

void ReportUploadViewController::uploaderDidUpload(ReportUploader&, ReportRecord& record) {
    progress_.erase(record.tabId);
    // The reread of the shown tab lets the finished report leave or join the list as the stored
    // queues now say.
    reload();
}

// ---- rows ----

CGFloat ReportUploadViewController::heightForRowAtIndexPath(UITableView&, const NSIndexPathRef&) {
    return ReportUploadViewCell::kHeight;
}

std::shared_ptr<UITableViewCell> ReportUploadViewController::cellForRowAtIndexPath(UITableView& table,
                                                                                   const NSIndexPathRef& indexPath) {
    auto cell = std::dynamic_pointer_cast<ReportUploadViewCell>(
        table.dequeueReusableCellWithIdentifier(kReportUploadCellIdentifier));
    if (!cell) cell = ReportUploadViewCell::loadFromNib();
    // The colour follows the screen's config, and no colour is passed when there is no config; it
    // is set on every use along with the record and progress.
    cell->setColor(config() ? config()->color() : nullptr);
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    const ReportRecordRef record = recordAtRow(indexPath->row());
    cell->setRecord(record);
    cell->setProgress(record ? progressForRecord(record->tabId) : 0.0f);
    return cell;
}

void ReportUploadViewController::didSelectRowAtIndexPath(UITableView&, const NSIndexPathRef& indexPath) {
    showDetail(recordAtRow(indexPath->row()));
}

UITableViewCellEditingStyle ReportUploadViewController::editingStyleForRowAtIndexPath(UITableView& table,
                                                                                      const NSIndexPathRef&) {
    // Delete is offered only in edit mode; outside it no row can be deleted.
    return table.isEditing() ? UITableViewCellEditingStyleDelete : UITableViewCellEditingStyleNone;
}

void ReportUploadViewController::commitEditingStyle(UITableView& table, UITableViewCellEditingStyle style,
                                                    const NSIndexPathRef& indexPath) {
    if (style != UITableViewCellEditingStyleDelete) return;
    const int row = indexPath->row();
    platform::logf("deleterow = %d", row);
    const ReportRecordRef record = recordAtRow(row);
    if (!record) return;
    // The stored queue is changed first. If removal fails, the alert is the only effect and the
    // rows stay as they are.
    if (!core::BQueue::removeById(record->tabId)) {
        alert(NSLocalizedString("Removed fail!"));
        return;
    }
    progress_.erase(record->tabId);
    // recordList shrinks before deleteRowsAtIndexPaths, so the row count the table reads
    // afterwards already excludes the removed report.
    recordList.erase(recordList.begin() + row);
    table.deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimationNone);
}

}  // namespace app::report
