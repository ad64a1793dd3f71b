/*
 * Runs the report list. viewDidLoad builds the bar items, the location manager and the title menu,
 * starts the table's refresh and asks for the categories. The table kit calls update for a fresh
 * list and loadMore for the next page. Both go through loadFromOffset, whose reply lands in
 * pageLoaded or pageFailed. The favourite choice skips the request and reads stored rows in
 * listFavorites instead. searchType_, offset_ and recordList carry the state between these calls,
 * and a menu selection resets them before a new load.
 */
#include "src/app/report/screens/ReportRootViewController.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UINib.h"
#include "src/app/report/ReportQueue.h"
#include "src/app/report/screens/ReportMapViewController.h"
#include "src/app/report/screens/ReportRecordCell.h"
#include "src/app/report/screens/ReportUploadViewController.h"
#include "src/common/ext/BDropMenu.h"
#include "src/common/ext/BToolBar.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/utils/Functions.h"

namespace app::report {

using namespace platform::ui;
using common::ext::BDropMenuItem;
using platform::Value;

namespace {

constexpr double kReportOpenUploadDelay = 0.2;
constexpr double kReportRootDistanceFilter = 100.0;
// A page holding more than this many reports may have a next one.
constexpr size_t kReportFullPage = 9;
constexpr const char* kReportRootNetworkFailed = "Network connection failed!";

// A menu entry whose value is the search type as text; dropMenuDidSelectItem reads it back with
// atoi.
std::shared_ptr<BDropMenuItem> reportMenuItem(const std::string& name, const std::string& value) {
    auto item = BDropMenuItem::create();
    item->setName(name);
    item->setValue(value);
    return item;
}

// The root is 320 by 416 and stretches with its container. The "My Reports" button goes into
// owner.bottomBar, so it is added only after addBottomBar has run on the root.
std::shared_ptr<UIView> reportRootBuildLayout(ReportRootViewController& owner) {
    auto root = UIView::create(CGRectMake(0, 0, 320, 416));
    root->setBackgroundColor(UIColor::whiteColor());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    ReportBaseViewController::addBottomBar(owner, *root);
    owner.uploadButton =
        reportBarButton(8, false, NSLocalizedString("My Reports"),
                        TargetAction(owner.selfAs<ReportRootViewController>(), &ReportRootViewController::viewUpload));
    owner.bottomBar->addSubview(owner.uploadButton);
    return root;
}

}  // namespace

// ---- creation ----

void ReportRootViewController::registerNib() { UINib::registerScreenNib(kReportRootNib, &reportRootBuildLayout); }

std::shared_ptr<ReportRootViewController> ReportRootViewController::create() {
    UINib::registerIfMissing(kReportRootNib, &registerNib);
    return UIViewController::makeWithNib<ReportRootViewController>(kReportRootNib);
}

ReportRootViewController::~ReportRootViewController() {
    // The delegate is cleared before stopping, so the manager cannot call back into a screen that
    // is being destroyed.
    if (!locMgr_) return;
    locMgr_->setDelegate(nullptr);
    locMgr_->stopUpdatingLocation();
}

// ---- loading ----

void ReportRootViewController::viewDidLoad() {
    ReportBaseViewController::viewDidLoad();
    addHomeButton();
    auto self = selfAs<ReportRootViewController>();
    navigationItem()->setRightBarButtonItem(
        UIBarButtonItem::createWithTitle(NSLocalizedString("Map"), UIBarButtonItemStyleBordered,
                                         TargetAction(self, &ReportRootViewController::viewMap)));
    locMgr_ = CLLocationManager::create();
    locMgr_->setDelegate(self);
    locMgr_->setDistanceFilter(kReportRootDistanceFilter);
    locMgr_->setDesiredAccuracy(kCLLocationAccuracyBest);
    tableView()->supportPullDown(true);
    // The first refresh starts while the menu holds only the fixed entries; the categories arrive
    // later, and setMenuItems rebuilds the menu then.
    tableView()->startUpdate();
    setDropMenuTitle(NSLocalizedString("Report"));
    setMenuItems();
    loadCategories();
}

void ReportRootViewController::viewWillAppear(bool animated) {
    ReportBaseViewController::viewWillAppear(animated);
    // "Around" asks with the latest fix of the time the list is shown.
    if (locMgr_) locMgr_->startUpdatingLocation();
    // A report made a favourite on its detail screen is listed on return.
    if (searchType_ == kReportSearchFavorite && tableView()) tableView()->startUpdate();
}

void ReportRootViewController::viewWillDisappear(bool animated) {
    ReportBaseViewController::viewWillDisappear(animated);
    // Location updates run only while the screen is visible, matching the start in viewWillAppear.
    if (locMgr_) locMgr_->stopUpdatingLocation();
}

void ReportRootViewController::loadCategories() {
    // The reply holds the screen weakly, so a reply that comes after the screen is gone is
    // dropped. A failed or empty reply only logs, and the menu keeps its fixed entries.
    std::weak_ptr<ReportRootViewController> weak = selfAs<ReportRootViewController>();
    auto request = ReportCalls::loadTypes(
        [weak](const std::optional<std::vector<ReportCategory>>& items) {
            auto self = weak.lock();
            if (!self || !items) return;
            // Each successful reply replaces the categories instead of adding to them, so a second
            // load does not duplicate entries.
            self->categories.clear();
            for (const ReportCategory& c : *items) {
                auto item = reportMenuItem(c.name, c.value);
                item->setDict(c.dict);
                self->categories.push_back(item);
            }
            self->setMenuItems();
        },
        [](const platform::ErrorRef& error) {
            platform::logf("[Report] categories: %@", error ? error->localizedDescription() : "");
        });
    setRequest(request, "categories");
}

// The fixed entries, a separator, then the backend's categories.
void ReportRootViewController::setMenuItems() {
    // The nullptr entries mark the dividers, which gives the order All, Around, divider, Favorite,
    // divider, then the categories.
    std::vector<platform::ObjectRef> items{
        reportMenuItem(NSLocalizedString("All"), std::to_string(kReportSearchAll)),
        reportMenuItem(NSLocalizedString("Around"), std::to_string(kReportSearchAround)), nullptr,
        reportMenuItem(NSLocalizedString("Favorite"), std::to_string(kReportSearchFavorite)), nullptr};
    items.insert(items.end(), categories.begin(), categories.end());
    topDropMenu()->setItems(std::move(items));
}

// ---- actions ----

void ReportRootViewController::showDropMenu(platform::Object*) { topDropMenu()->toggle(); }

void ReportRootViewController::dropMenuDidSelectItem(common::ext::BDropMenu&,
                                                     const common::ext::BDropMenuItemRef& item) {
    if (!item) return;
    platform::logf("drop menu didSelectItem:%@", Value(item->dict()));
    // A missing or non-numeric value reads as 0, which is "All". Picking the search already shown
    // does nothing, so the same list is not requested again.
    const int value = item->value() ? std::atoi(item->value()->c_str()) : 0;
    if (value == searchType_) return;
    setTitle(item->name().value_or(""));
    searchType_ = value;
    // The old rows and the more row are cleared and drawn empty before the new load, so the
    // previous search's rows do not stay on screen under the new title.
    recordList.clear();
    setHasMore(false);
    tableView()->reloadData();
    tableView()->startUpdate();
}

void ReportRootViewController::viewMap(platform::Object*) {
    auto navigation = navigationController();
    if (!navigation) return;
    auto map = ReportMapViewController::create();
    map->setConfig(config());
    // The map gets a copy of the list as it is now; pages loaded afterwards do not reach it.
    map->recordList = recordList;
    navigation->pushViewController(map, true);
}

void ReportRootViewController::viewUpload(platform::Object*) {
    auto navigation = navigationController();
    if (!navigation) return;
    auto upload = ReportUploadViewController::create();
    upload->setConfig(config());
    // The upload screen gets a copy of the categories known at this moment.
    upload->categories = categories;
    navigation->pushViewController(upload, true);
}

void ReportRootViewController::didFinishedEdit(ReportEditViewController&) {
    std::weak_ptr<ReportRootViewController> weak = selfAs<ReportRootViewController>();
    // The timer holds the screen weakly; if the screen is gone when the 0.2 s pass, nothing opens.
    platform::RunLoop::main().performAfter(kReportOpenUploadDelay, [weak] {
        if (auto self = weak.lock()) self->viewUpload(nullptr);
    });
}

// ---- loading pages ----

void ReportRootViewController::update() {
    if (searchType_ == kReportSearchFavorite) {
        listFavorites();
        return;
    }
    loadFromOffset(0);
}

void ReportRootViewController::loadMore() { loadFromOffset(offset_); }

void ReportRootViewController::listFavorites() {
    setRequest(nullptr, kLoadRecordKey);  // a page still on its way must not replace them
    // Favourites have no pages, so the offset is reset and the more row is hidden.
    offset_ = 0;
    setHasMore(false);
    recordList = ReportQueue::getReportFavorites();
    tableView()->reloadData();
    tableView()->updateFinished();
    // The message appears only when nothing is stored; the table is still reloaded and its refresh
    // is ended first.
    if (recordList.empty()) showMessageAndFadeOut(NSLocalizedString("You have no favorites yet!"));
}

void ReportRootViewController::loadFromOffset(int offset) {
    double lat = 0, lng = 0;
    int type = searchType_;
    // "Around" is sent as type 0 with the last fix. With no fix yet, lat and lng stay 0.
    if (searchType_ == kReportSearchAround) {
        type = kReportSearchAll;
        if (auto fix = locMgr_ ? locMgr_->location() : nullptr) {
            lat = fix->coordinate().latitude;
            lng = fix->coordinate().longitude;
        }
    }
    std::weak_ptr<ReportRootViewController> weak = selfAs<ReportRootViewController>();
    // The offset is captured so the reply knows whether it starts the list (0) or extends it.
    // Storing the request under the pool key replaces any page still pending.
    auto request = ReportCalls::loadRecordByCoord(
        lat, lng, type, offset,
        [weak, offset](const std::optional<std::vector<ReportRecordRef>>& records) {
            if (auto self = weak.lock()) self->pageLoaded(offset, records);
        },
        [weak](const platform::ErrorRef&) {
            if (auto self = weak.lock()) self->pageFailed();
        });
    setRequest(request, kLoadRecordKey);
}

void ReportRootViewController::pageLoaded(int offset, const std::optional<std::vector<ReportRecordRef>>& records) {
    // Example: a first page of 10 records gives 10 > 9, so the more row shows and offset_ becomes
    // 10. loadMore then asks from 10, and a page of 4 is appended, giving 14 rows and no more row.
    // A reply without a list keeps the rows and hides the more row.
    setHasMore(false);
    if (records) {
        setHasMore(records->size() > kReportFullPage);
        if (offset == 0) recordList = *records;
        else recordList.insert(recordList.end(), records->begin(), records->end());
    }
    // offset_ is the number of listed reports, so the next page starts right after the last row
    // shown.
    offset_ = static_cast<int>(recordList.size());
    tableView()->reloadData();
    // The empty message is shown before the refresh is ended.
    if (recordList.empty()) showMessageAndFadeOut(NSLocalizedString("There is no record yet..."));
    tableView()->updateFinished();
}

void ReportRootViewController::pageFailed() {
    // A failure leaves the rows and the more row as they were; only the message and the end of the
    // refresh happen.
    showMessageAndFadeOut(NSLocalizedString(kReportRootNetworkFailed));
    tableView()->updateFinished();
}

// ---- rows ----

bool ReportRootViewController::hasMore() const { return tableView() && tableView()->hasMore(); }

// Both helpers accept a missing table; in that case hasMore reads false and setHasMore does
// nothing.
void ReportRootViewController::setHasMore(bool more) {
    if (tableView()) tableView()->setHasMore(more);
}

// Example: 10 records with more pending give 11 rows, and the last of them is the more cell.
int ReportRootViewController::totalRows() const { return static_cast<int>(recordList.size()) + (hasMore() ? 1 : 0); }

CGFloat ReportRootViewController::heightForRowAtIndexPath(UITableView&, const NSIndexPathRef&) {
    return ReportRecordCell::kHeight;
}

std::shared_ptr<UITableViewCell> ReportRootViewController::cellForRowAtIndexPath(UITableView& table,
                                                                                 const NSIndexPathRef& indexPath) {
    const ReportRecordRef record = recordAtRow(indexPath->row());
    // A row with no record, such as the extra row that totalRows adds, gets the table's more cell.
    if (!record) return tableView()->moreCell();
    auto cell =
        std::dynamic_pointer_cast<ReportRecordCell>(table.dequeueReusableCellWithIdentifier(kReportRecordCellNib));
    if (!cell) cell = ReportRecordCell::loadFromNib();
    cell->setRecord(record);
    const std::optional<std::string> thumbnail = record->thumbnail();
    const std::optional<std::string> cached = thumbnail ? tableView()->imageCacheForUrl(*thumbnail) : std::nullopt;
    // The picture is set on every use, to nothing when it is not cached, so a reused cell does not
    // keep the previous report's image while a download runs.
    cell->setImg(cached ? UIImage::imageWithContentsOfFile(*cached) : nullptr);
    // Only an uncached thumbnail given as a web address is fetched; the table loads it for this
    // index path.
    if (!cached && common::utils::isHttpUrl(thumbnail)) tableView()->loadImg(thumbnail, indexPath);
    return cell;
}

void ReportRootViewController::didSelectRowAtIndexPath(UITableView& table, const NSIndexPathRef& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    showDetail(recordAtRow(indexPath->row()));
}

}  // namespace app::report
