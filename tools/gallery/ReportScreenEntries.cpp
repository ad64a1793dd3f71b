// The report screens against the in-process fixture backend: the list with its title menu open,
// "My Reports" with two uploads held part way and the uploaded tab, a photo and a video detail,
// the media picker the list's camera opens (the library of sample pictures, an empty library, a
// missing one, a file that cannot be opened and the tap on it, the camera this device lacks),
// and the map of the listed reports with a callout open.
#include <fstream>
#include <memory>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Value.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/ImagePickerLibraryViewController.h"
#include "platform/ui/ImagePickerNoCameraViewController.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/PhotoLibraryFolder.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImagePickerController.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIWindow.h"
#include "src/app/core/AppConf.h"
#include "src/app/core/Utils.h"
#include "src/app/report/ReportQueue.h"
#include "src/app/report/ReportUtils.h"
#include "src/app/report/map/BCalloutMapAnnotationView.h"
#include "src/app/report/screens/ReportDetailViewController.h"
#include "src/app/report/screens/ReportMapViewController.h"
#include "src/app/report/screens/ReportRecordCell.h"
#include "src/app/report/screens/ReportRootViewController.h"
#include "src/app/report/screens/ReportUploadViewController.h"
#include "src/common/ext/BDropMenu.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/BPhotoScrollView.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/XUIImageView.h"
#include "src/common/ext/XUINavigationController.h"
#include "tools/fixture-backend/FixtureBackend.h"
#include "tools/gallery/GalleryEntry.h"

namespace tools::gallery {

namespace {

using namespace app::report;
using platform::ui::Automation;

// State shared by the report entries; `held` are the two records whose uploads are stopped part
// way and `done` is the record with only a photo.
struct ReportGalleryState {
    std::shared_ptr<common::ext::XUINavigationController> navigation;
    std::shared_ptr<platform::ui::UIWindow> window;
    std::shared_ptr<ReportRootViewController> list;
    std::shared_ptr<ReportUploadViewController> upload;
    std::shared_ptr<ReportMapViewController> map;
    ReportRecordRef held[2];
    ReportRecordRef done;
};

ReportGalleryState& reportGallery() {
    // The list and navigation are built only by the first entry, and later entries use them
    // without checking, so the entries must run in list order starting with report-list-menu.
    static auto& state = galleryKeep<ReportGalleryState>();
    return state;
}

std::shared_ptr<app::core::AppConf> reportGalleryConfig() {
    // A new configuration is built on each call, so the list and the navigation bar colour each
    // receive their own copy with the same values.
    return app::core::AppConf::create(platform::Value(
        platform::Dictionary::of({{"id", "report"},
                                  {"title", "报料"},
                                  {"color", "#35817e"},
                                  {"actions", platform::Value(platform::Array::of({platform::Value("comment")}))}})));
}

// A photo file in the media folder: a street scene of flat colours.
std::string reportGalleryPhoto(const std::string& name, double hue) {
    platform::ui::UIGraphicsBeginImageContext({160, 120});
    auto* ctx = platform::ui::UIGraphicsGetCurrentContext();
    // The hue moves the sky's red up and its blue down: 0.1 gives (0.58, 0.7, 0.87) and 0.9 gives
    // (0.82, 0.7, 0.63), so the three stored reports look different.
    ctx->setRGBFillColor(0.55 + hue * 0.3, 0.7, 0.9 - hue * 0.3, 1);
    ctx->fillRect({{0, 0}, {160, 120}});
    ctx->setRGBFillColor(0.35, 0.35, 0.38, 1);
    // The grey road fills the bottom 40 rows, and the yellow post is 20 by 60 points standing on
    // it at x 70.
    ctx->fillRect({{0, 80}, {160, 40}});
    ctx->setRGBFillColor(0.95, 0.8, 0.2, 1);
    ctx->fillRect({{70, 20}, {20, 60}});
    auto image = platform::ui::UIGraphicsGetImageFromCurrentImageContext();
    platform::ui::UIGraphicsEndImageContext();
    const std::string path =
        app::core::Utils::getFilePath(name, std::string_view("png"), kReportMediaFolder).value_or("");
    // The PNG data is written to the path in the media folder, and that path is what gets recorded
    // on the report file.
    std::ofstream(path, std::ios::binary) << platform::ui::UIImagePNGRepresentation(image);
    return path;
}

// The fixture clip in the media folder, a free box filling it to the size.
std::string reportGalleryMovie(const std::string& name, size_t size) {
    const std::string path =
        app::core::Utils::getFilePath(name, std::string_view("mp4"), kReportMediaFolder).value_or("");
    std::string bytes;
    (void)platform::FileUtil::readFile(std::string(TVAPP_FIXTURE_DIR) + "/clip.mp4", bytes);
    // The clip is padded only when the requested size exceeds it by more than the 8-byte box
    // header, which also keeps fill minus 8 from going below zero.
    if (size > bytes.size() + 8) {
        const size_t fill = size - bytes.size();
        // The four bytes are the box size in big-endian order, written from the high byte down.
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((fill >> shift) & 0xff);
        // For a 100000-byte clip and a size of 700000, fill is 600000: a header of 4 size bytes
        // and "free", then 599992 zero bytes, giving a file of exactly 700000 bytes.
        bytes += "free" + std::string(fill - 8, '\0');
    }
    // Raw write, so the zero bytes of the padding are kept.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A composed report with a photo and, when given a size, a video, stored as a waiting row.
ReportRecordRef reportGalleryStore(const std::string& content, const std::string& name, double hue, size_t movieSize) {
    auto record = ReportRecord::create();
    record->content = content;
    record->username = "我";
    record->addr = "文三路 478 号";
    record->lat = 30.2750;
    record->lng = 120.1290;
    const auto add = [&](const std::string& path, bool video) {
        auto file = ReportRecordFile::create();
        // Each file is marked as either a video or a picture, not both.
        if (video) file->setVideoPath(path);
        else file->setPicPath(path);
        // Sizes are measured from the written files, and the record's total is the sum of its
        // files.
        file->size = static_cast<int64_t>(app::core::Utils::sizeOfFile(path));
        record->totalSize += file->size;
        record->addRecordFile(file);
    };
    // The photo is added first, so files[0] is always the photo and files[1], when present, is the
    // video; the upload entry relies on this order.
    add(reportGalleryPhoto(name, hue), false);
    if (movieSize > 0) add(reportGalleryMovie(name, movieSize), true);
    // The poster is taken after the files are attached, so it has the photo to use.
    record->capturePoster();
    (void)ReportQueue::addUploadRecord(*record);
    return record;
}

void reportGalleryPlan(tools::fixture::FixtureBackend& backend, const std::string& fid, int nth) {
    (void)backend.reports().control(
        "plan", platform::Dictionary::of({{"route", "block"}, {"fid", fid}, {"nth", nth}, {"fault", "hold"}}));
}

bool reportGalleryPicturesIn(const std::shared_ptr<common::ext::TableView>& table) {
    // A missing table counts as not ready.
    if (!table) return false;
    for (const auto& visible : table->visibleCells()) {
        auto cell = std::dynamic_pointer_cast<ReportRecordCell>(visible);
        // Only record cells are checked: one with no image view, or an image view with no image
        // yet, means pictures are still loading; other cells are ignored, and a table with no
        // visible cells passes.
        if (cell && (!cell->imgView() || !cell->imgView()->image())) return false;
    }
    return true;
}

bool reportGalleryQuiet() {
    // Quiet means no loading overlay is shown and no animation is pending.
    return !common::ext::BIndicator::currentOverlay() && platform::ui::AnimationLog::pending().empty();
}

void reportGalleryPush(const platform::ui::UIViewControllerRef& screen) {
    reportGallery().navigation->pushViewController(screen, false);
}

std::shared_ptr<ReportDetailViewController> reportGalleryDetail() {
    // Null when the top screen is not a detail screen.
    return std::dynamic_pointer_cast<ReportDetailViewController>(reportGallery().navigation->topViewController());
}

bool reportGalleryDetailShown() {
    auto detail = reportGalleryDetail();
    // The detail is ready once its photo view has an image and nothing is loading or animating.
    return detail && detail->photoView->imgView()->image() && reportGalleryQuiet();
}

std::shared_ptr<platform::ui::UIImagePickerController> reportGalleryPicker() {
    // The picker is whatever the list currently presents, or null when that is not a picker.
    return std::dynamic_pointer_cast<platform::ui::UIImagePickerController>(
        reportGallery().list->presentedViewController());
}

// A picker shown is cancelled, as its 取消 does (the list dismisses it).
void reportGalleryClosePicker() {
    if (auto shown = reportGalleryPicker()) platform::ui::ImagePickerDriver::cancel(*shown);
}

// The list's camera, and the sheet's button, with the library in `folder`.
void reportGalleryOpenPicker(const std::string& folder, const char* button) {
    auto& s = reportGallery();
    // Any picker left by the previous entry is cancelled first, so the list can present a new one.
    reportGalleryClosePicker();
    // Popping to the root makes the list the visible screen before its camera action runs.
    s.navigation->popToRootViewControllerAnimated(false);
    // The library folder is set before the camera action, so the picker opens on this folder.
    platform::ui::PhotoLibraryFolder::setPath(folder);
    s.list->takePhoto(nullptr);
    (void)Automation::tapAlertButton(platform::ui::NSLocalizedString(button));
}

template <class Page>
std::shared_ptr<Page> reportGalleryPickerPage() {
    auto picker = reportGalleryPicker();
    // Null when no picker is shown or its top page is of another type.
    return picker ? std::dynamic_pointer_cast<Page>(picker->topViewController()) : nullptr;
}

bool reportGalleryGridShown(bool empty) {
    auto page = reportGalleryPickerPage<platform::ui::ImagePickerLibraryViewController>();
    // `empty` states which grid is expected: the page must have finished loading, its item list
    // must be empty exactly when `empty` is true, and the screen must be quiet.
    if (!page || page->isLoading() || page->items().empty() != empty || !reportGalleryQuiet()) return false;
    // Each tile ended: its picture, or why it has none (it cannot be opened, or it is too large).
    for (size_t i = 0; i < page->items().size(); ++i)
        if (!page->thumbnailAtIndex(i) && !page->cannotOpenItemAtIndex(i) && !page->tooLargeItemAtIndex(i))
            return false;
    return true;
}

// A library of two sample pictures, the sample clip and a damaged photo (last by its name).
std::string reportGalleryDamagedLibrary() {
    // The bundle's sample pictures are copied into a temporary folder, next to the damaged file.
    const std::string samples = platform::FileUtil::join(platform::Bundle::resourcesDirectory(), "PhotoSamples");
    std::string folder = platform::FileUtil::join(platform::Paths::temporaryDirectory(), "damaged-library");
    (void)platform::FileUtil::createDirectories(folder);
    for (const char* name : {"clip.mp4", "scene-1.png", "scene-2.png"}) {
        std::string bytes;
        (void)platform::FileUtil::readFile(platform::FileUtil::join(samples, name), bytes);
        (void)platform::FileUtil::writeFileAtomically(platform::FileUtil::join(folder, name), bytes);
    }
    (void)platform::FileUtil::writeFileAtomically(platform::FileUtil::join(folder, "损坏的照片.jpg"),
                                                  std::string("\xff\xd8\xff\xe0", 4) + std::string(600, '\x11'));
    return folder;
}

}  // namespace

EntryList reportScreenEntries(tools::fixture::FixtureBackend& backend) {
    EntryList entries;
    entries.push_back({"report-list-menu",
                       [&backend] {
                           // Faults left by other entries are turned off, so the list loads
                           // normally.
                           backend.setFault(tools::fixture::Fault::None);
                           for (const auto& alert : platform::ui::UIAlertView::visibleAlertViews())
                               alert->dismissWithClickedButtonIndex(0, false);
                           auto& s = reportGallery();
                           s.list = ReportRootViewController::create();
                           s.list->setConfig(reportGalleryConfig());
                           s.navigation = common::ext::XUINavigationController::create(s.list);
                           s.navigation->setNavBgColor(reportGalleryConfig()->color());
                           s.window = Automation::showRootViewController(s.navigation);
                       },
                       [] {
                           auto& s = reportGallery();
                           // Ready only when ten records and the categories have loaded, the
                           // visible cells have their pictures, and the screen is quiet.
                           if (s.list->recordList.size() != 10 || s.list->categories.empty() ||
                               !reportGalleryPicturesIn(s.list->tableView()) || !reportGalleryQuiet())
                               return false;
                           // The title menu is opened from the check itself, only after the list
                           // is ready, and is not opened again if it is already shown.
                           if (!s.list->topDropMenu()->isShow()) s.list->showDropMenu(nullptr);
                           return s.list->topDropMenu()->isShow();
                       }});
    entries.push_back({"report-upload-progress",
                       [&backend] {
                           auto& s = reportGallery();
                           // The menu from the previous entry is closed, so it does not cover the
                           // upload screen.
                           s.list->topDropMenu()->hide();
                           // The record without a video uploads fully and later appears on the
                           // uploaded tab.
                           s.done = reportGalleryStore("井盖松动，车辆经过时响声很大", "gallery-done", 0.1, 0);
                           s.held[0] = reportGalleryStore("路口积水，行人绕行", "gallery-water", 0.5, 700000);
                           s.held[1] = reportGalleryStore("公交站牌被撞歪了", "gallery-sign", 0.9, 1000000);
                           // Each stops part way: after one block of the first video, two of the second.
                           reportGalleryPlan(backend, s.held[0]->files[1]->fileId().value_or(""), 3);
                           // files[1] is the video, because reportGalleryStore adds it after the
                           // photo.
                           reportGalleryPlan(backend, s.held[1]->files[1]->fileId().value_or(""), 4);
                           s.list->viewUpload(nullptr);
                           // The upload screen is captured right after it is pushed; if it is not
                           // the top screen, the pointer is null and the check fails.
                           s.upload =
                               std::dynamic_pointer_cast<ReportUploadViewController>(s.navigation->topViewController());
                       },
                       [] {
                           auto& s = reportGallery();
                           // Both held records are still listed as uploading, each past its own
                           // threshold of progress: 0.2 for the first and 0.5 for the second.
                           return s.upload && s.upload->recordList.size() == 2 &&
                                  s.upload->progressForRecord(s.held[0]->tabId) > 0.2f &&
                                  s.upload->progressForRecord(s.held[1]->tabId) > 0.5f && reportGalleryQuiet();
                       }});
    // Tapping the tab's visible title switches the list to finished uploads.
    entries.push_back({"report-upload-uploaded", [] { (void)Automation::tapText("上传完成"); },
                       [] {
                           auto& s = reportGallery();
                           // Only the photo-only record finished, so the uploaded tab lists
                           // exactly one.
                           return s.upload->showType() == ReportUploadViewController::kUploadedTab &&
                                  s.upload->recordList.size() == 1 && reportGalleryQuiet();
                       }});
    entries.push_back({"report-detail-photo",
                       [] {
                           auto& s = reportGallery();
                           // Each detail is pushed over a bare list, so screens do not stack up
                           // from earlier entries.
                           s.navigation->popToRootViewControllerAnimated(false);
                           auto detail = ReportDetailViewController::create();
                           // The index relies on the list from the first entry still holding its
                           // ten records.
                           detail->setRecord(s.list->recordList[2]);
                           reportGalleryPush(detail);
                       },
                       reportGalleryDetailShown});
    entries.push_back({"report-detail-video",
                       [] {
                           auto& s = reportGallery();
                           s.navigation->popToRootViewControllerAnimated(false);
                           auto detail = ReportDetailViewController::create();
                           detail->setRecord(s.list->recordList[4]);  // every fourth report has a video
                           reportGalleryPush(detail);
                       },
                       reportGalleryDetailShown});
    entries.push_back({"report-picker-library",
                       [] {
                           reportGalleryOpenPicker(
                               platform::FileUtil::join(platform::Bundle::resourcesDirectory(), "PhotoSamples"),
                               "Select from lib");
                       },
                       [] { return reportGalleryGridShown(false); }});
    // The folder is created empty, so the picker must show an empty grid rather than an error.
    entries.push_back({"report-picker-empty",
                       [] {
                           const std::string empty =
                               platform::FileUtil::join(platform::Paths::temporaryDirectory(), "no-pictures");
                           (void)platform::FileUtil::createDirectories(empty);
                           reportGalleryOpenPicker(empty, "Select from lib");
                       },
                       [] { return reportGalleryGridShown(true); }});
    // A folder that does not exist is also expected to give an empty, fully loaded grid.
    entries.push_back({"report-picker-missing-folder",
                       [] {
                           // A phone's folder, as a setting may still name it once the phone is gone.
                           reportGalleryOpenPicker("/media/phone/DCIM/Camera", "Select from lib");
                       },
                       [] { return reportGalleryGridShown(true); }});
    entries.push_back({"report-picker-cannot-open",
                       [] { reportGalleryOpenPicker(reportGalleryDamagedLibrary(), "Select from lib"); },
                       [] { return reportGalleryGridShown(false); }});
    entries.push_back({"report-picker-cannot-open-tapped",
                       [] {
                           auto page = reportGalleryPickerPage<platform::ui::ImagePickerLibraryViewController>();
                           // The last item is the damaged photo, because of its name.
                           if (page && !page->items().empty()) page->chooseItemAtIndex(page->items().size() - 1);
                       },
                       [] { return !platform::ui::UIAlertView::visibleAlertViews().empty() && reportGalleryQuiet(); }});
    entries.push_back({"report-picker-no-camera",
                       [] {
                           // The alert from the previous entry is dismissed before another sheet
                           // is opened.
                           for (const auto& alert : platform::ui::UIAlertView::visibleAlertViews())
                               alert->dismissWithClickedButtonIndex(0, false);
                           // No library folder is set; the camera button is expected to show the
                           // picker's no-camera page.
                           reportGalleryOpenPicker("", "Take photo");
                       },
                       [] {
                           return reportGalleryPickerPage<platform::ui::ImagePickerNoCameraViewController>() &&
                                  reportGalleryQuiet();
                       }});
    entries.push_back({"report-map-screen-callout",
                       [] {
                           auto& s = reportGallery();
                           // The no-camera picker is closed and the list is made top screen again
                           // before the map is pushed.
                           reportGalleryClosePicker();
                           s.navigation->popToRootViewControllerAnimated(false);
                           s.list->viewMap(nullptr);
                           s.map =
                               std::dynamic_pointer_cast<ReportMapViewController>(s.navigation->topViewController());
                           // The fifth annotation is selected only when it exists, so a short list
                           // leaves no callout and the check stays false.
                           if (s.map && s.map->annotations().size() > 4)
                               s.map->mapView->selectAnnotation(s.map->annotations()[4], false);
                       },
                       [] {
                           auto& s = reportGallery();
                           // tappedAnno is null until a selection has reached the map screen.
                           if (!s.map || !s.map->tappedAnno()) return false;
                           auto callout = std::dynamic_pointer_cast<BCalloutMapAnnotationView>(
                               s.map->mapView->viewForAnnotation(s.map->tappedAnno()));
                           // The callout must be the photo callout view with its picture loaded.
                           return callout && callout->photoView->imgView()->image() && reportGalleryQuiet();
                       }});
    return entries;
}

}  // namespace tools::gallery
