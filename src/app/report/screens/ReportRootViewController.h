#pragma once
// ReportRootViewController: the report module's root screen (layout "ReportRootViewController").
// Its title menu chooses what is listed: "All" (0), "Around" (-1), "Favorite" (-2) or one of the
// backend's categories (its value). Backend lists come in pages under the pool key
// "load_record", so only the latest request reports back; a page of 10 or more shows the "more"
// row, and the next page asks from the number of reports listed. A failed page (refused, an
// error status, not JSON) shows "Network connection failed!" and keeps the rows. Favourites are
// the stored rows, without a request or a "more" row.
//
// While shown, the screen follows the position (distance filter 100 m): "Around" asks with the
// last fix, and without one sends type 0 and no position. "Map" pushes the map of the listed
// reports; "My Reports" the upload screen, which a "Send" of the compose screen also opens
// after 0.2 s. Main thread only.
#include <memory>

#include "platform/ui/CLLocationManager.h"
#include "src/app/report/screens/ReportBaseViewController.h"

namespace app::report {

inline constexpr const char* kReportRootNib = "ReportRootViewController";
inline constexpr const char* kLoadRecordKey = "load_record";

inline constexpr int kReportSearchAll = 0;
inline constexpr int kReportSearchAround = -1;
inline constexpr int kReportSearchFavorite = -2;

class ReportRootViewController : public ReportBaseViewController, public platform::ui::CLLocationManagerDelegate {
public:
    // init: the screen over its layout.
    static std::shared_ptr<ReportRootViewController> create();
    static void registerNib();
    ~ReportRootViewController() override;

    int offset() const noexcept { return offset_; }
    int searchType() const noexcept { return searchType_; }
    const std::shared_ptr<platform::ui::CLLocationManager>& locMgr() const noexcept { return locMgr_; }
    // The bottom bar's "My Reports" control.
    std::shared_ptr<platform::ui::UIButton> uploadButton;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Actions.
    void showDropMenu(platform::Object* sender) override;
    void viewMap(platform::Object* sender);
    void viewUpload(platform::Object* sender);

    // The table kit's hooks.
    void update() override;
    void loadMore() override;
    void loadFromOffset(int offset);
    int totalRows() const;

    void dropMenuDidSelectItem(common::ext::BDropMenu& menu, const common::ext::BDropMenuItemRef& item) override;
    void didFinishedEdit(ReportEditViewController& screen) override;

    int numberOfRowsInSection(platform::ui::UITableView&, int) override { return totalRows(); }
    platform::ui::CGFloat heightForRowAtIndexPath(platform::ui::UITableView&,
                                                  const platform::ui::NSIndexPathRef&) override;
    std::shared_ptr<platform::ui::UITableViewCell> cellForRowAtIndexPath(
        platform::ui::UITableView& table, const platform::ui::NSIndexPathRef& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::UITableView& table,
                                 const platform::ui::NSIndexPathRef& indexPath) override;

    std::string className() const override { return "ReportRootViewController"; }

private:
    void loadCategories();
    void setMenuItems();
    void listFavorites();
    void pageLoaded(int offset, const std::optional<std::vector<ReportRecordRef>>& records);
    void pageFailed();
    bool hasMore() const;
    void setHasMore(bool more);

    int offset_ = 0;
    int searchType_ = kReportSearchAll;
    std::shared_ptr<platform::ui::CLLocationManager> locMgr_;
};

}  // namespace app::report
