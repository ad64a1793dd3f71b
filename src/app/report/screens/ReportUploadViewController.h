#pragma once
// ReportUploadViewController ("My Reports", layout "ReportUploadViewController"): the user's own
// reports in two tabs, those waiting for upload (with their progress) and those uploaded
// (newest first, "Uploaded"). Listing the waiting tab hands each waiting report to the upload
// engine, which ignores those it has; the screen is the engine's listener while it exists, and
// a report the engine finishes moves to the uploaded tab.
//
// The last progress the engine reported is kept per row id and set on every cell that shows
// that report (0 while none is known), so a reused cell never shows another report's bar.
// Rows can be deleted only in editing mode ("Edit"): the row leaves the queue and the list
// ("Removed fail!" when the store refuses); an upload still running for it stops at its next
// step, since the engine checks the row before every request. Going away, the screen stops
// being the engine's listener only when no later screen took its place. Main thread only.
#include <map>
#include <memory>
#include <string>

#include "src/app/media/views/MediaTypeView.h"
#include "src/app/report/screens/ReportBaseViewController.h"
#include "src/app/report/upload/ReportUploadDelegates.h"
#include "src/app/report/upload/ReportUploader.h"

namespace app::report {

inline constexpr const char* kReportUploadNib = "ReportUploadViewController";

class ReportUploadViewController : public ReportBaseViewController,
                                   public media::MediaTypeViewDelegate,
                                   public ReportUploadDelegate {
public:
    static constexpr int kWaitingTab = 0;
    static constexpr int kUploadedTab = 1;

    static std::shared_ptr<ReportUploadViewController> create();
    static void registerNib();
    ~ReportUploadViewController() override;

    int showType() const noexcept { return showType_; }
    const ReportUploaderRef& uploader() const noexcept { return uploader_; }
    // The bottom bar's "Edit" control.
    std::shared_ptr<platform::ui::UIButton> editButton;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // The report rows of the queue (qid "upload" or "complete"), oldest first; each one not
    // uploaded is handed to the engine.
    std::vector<ReportRecordRef> queryRecords(const std::string& qid);
    void showUploadRecords();
    void showCompleteRecords();
    void reload();
    // The Edit control: toggles the table's editing mode.
    void edit(platform::Object* sender);
    // The last progress reported for the row id; 0 when none.
    float progressForRecord(int tabId) const;

    void mediaTypeViewDidSelected(media::MediaTypeView& view, const platform::DictRef& param) override;
    void uploaderUpdateProgress(ReportUploader& uploader, ReportRecord& record, float progress) override;
    void uploaderDidUpload(ReportUploader& uploader, ReportRecord& record) override;

    int numberOfRowsInSection(platform::ui::UITableView&, int) override { return static_cast<int>(recordList.size()); }
    platform::ui::CGFloat heightForRowAtIndexPath(platform::ui::UITableView&,
                                                  const platform::ui::NSIndexPathRef&) override;
    std::shared_ptr<platform::ui::UITableViewCell> cellForRowAtIndexPath(
        platform::ui::UITableView& table, const platform::ui::NSIndexPathRef& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::UITableView& table,
                                 const platform::ui::NSIndexPathRef& indexPath) override;
    platform::ui::UITableViewCellEditingStyle editingStyleForRowAtIndexPath(
        platform::ui::UITableView& table, const platform::ui::NSIndexPathRef&) override;
    void commitEditingStyle(platform::ui::UITableView& table, platform::ui::UITableViewCellEditingStyle style,
                            const platform::ui::NSIndexPathRef& indexPath) override;

    std::string className() const override { return "ReportUploadViewController"; }

private:
    void placeTabBar();

    int showType_ = kWaitingTab;
    ReportUploaderRef uploader_;
    std::map<int, float> progress_;  // by row id
};

}  // namespace app::report
