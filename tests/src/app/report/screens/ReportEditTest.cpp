// The compose screen on a real store, with the fixture backend answering categories and
// addresses: what "Send" stores, the media slots, the address and map rules, and the picker
// each action-sheet choice opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/ScriptedLocationSource.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationItem.h"
#include "src/app/core/BUser.h"
#include "src/app/report/ReportMediaSave.h"
#include "src/app/report/ReportUtils.h"
#include "src/app/report/map/BMapAnnotation.h"
#include "src/app/report/map/MapZoomLevel.h"
#include "src/app/report/screens/ReportEditCell.h"
#include "src/app/report/screens/ReportEditViewController.h"
#include "src/app/report/screens/ReportUploadViewCell.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/src/app/report/ReportFixture.h"

namespace app::report::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::ui;

// A photo of that size in one colour.
UIImageRef filledPhoto(CGSize size, double red = 0.2, double green = 0.5, double blue = 0.8) {
    // The picture is drawn in an image context of exactly that size. The context is ended only
    // after the image has been taken from it.
    UIGraphicsBeginImageContext(size);
    UIGraphicsGetCurrentContext()->setRGBFillColor(red, green, blue, 1);
    UIGraphicsGetCurrentContext()->fillRect({{0, 0}, size});
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// A small 60 x 40 photo, used wherever the picture's size does not matter.
UIImageRef editPhoto() { return filledPhoto({60, 40}); }

// The picker's answer for a photo from the library at `url`.
platform::Value photoMediaInfo(UIImageRef photo, const char* url) {
    // These three keys, the media type, the original image and the library reference URL, are what
    // this dictionary gives savePhotoFromMediaInfo in the tests below.
    auto info = platform::Dictionary::make();
    info->set(UIImagePickerControllerMediaType, platform::Value(kUTTypeImage));
    info->set(UIImagePickerControllerOriginalImage, platform::Value(std::move(photo)));
    info->set(UIImagePickerControllerReferenceURL, platform::Value(url));
    return platform::Value(info);
}

class Listener final : public platform::Object, public ReportEditViewControllerDelegate {
public:
    // The counters let the tests require exactly one finish or cancel per screen. They catch both
    // a missing callback and a doubled one.
    void didCancelEdit(ReportEditViewController&) override { ++cancelled; }
    void didFinishedEdit(ReportEditViewController&) override { ++finished; }
    int cancelled = 0;
    int finished = 0;
};

class ReportEditTest : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        // Address lookups go to the fixture backend, so the looked-up address and the "nothing
        // found" case come from it.
        platform::UserDefaults::standardUserDefaults()->setObject(core::kGeocodingURLKey,
                                                                  backend().origin() + "/maps/geo");
        // The shared location source is reset with services enabled. Each test then starts on a
        // device with no fix.
        ScriptedLocationSource::shared().reset();
        ScriptedLocationSource::shared().setServicesEnabled(true);
        root_ = UIViewController::create();
        window_ = Automation::showRootViewController(root_);
        // The fixture clip: 12 s of one 320 x 240 picture.
        movieFixture_ = platform::FileUtil::join(tvapp::test::makeTempDir("report-edit-movie"), "clip.mp4");
        std::ifstream clip(tvapp::test::fixtureDir() + "/clip.mp4", std::ios::binary);
        // The clip is copied into a temporary folder, so the pickers work on a copy.
        // CancelStoresNothingAndLeavesNoMedia checks that this copy is still there after a cancel.
        std::ofstream(movieFixture_, std::ios::binary) << clip.rdbuf();
    }
    void TearDown() override {
        // The listener and the screen are released, the presented screen is dismissed and pending
        // work is run before the window goes. The location source is reset before the fixture
        // tears down the store.
        listener_.reset();
        screen_.reset();
        root_->dismissViewControllerAnimated(false);
        tvapp::test::pumpPending();
        window_.reset();
        root_.reset();
        ScriptedLocationSource::shared().reset();
        ReportFixture::TearDown();
    }

    // Opens the screen as the list screen does, and waits for the categories.
    std::shared_ptr<ReportEditViewController> open() {
        // Any screen left open by an earlier loop case is dismissed, so each open gets a new
        // screen, listener and counters.
        root_->dismissViewControllerAnimated(false);
        screen_ = ReportEditViewController::create();
        listener_ = std::make_shared<Listener>();
        screen_->setDelegate(listener_);
        root_->presentViewController(UINavigationController::makeWithRoot(screen_), false);
        // An EXPECT rather than an ASSERT: a helper that returns a value cannot use ASSERT. The
        // test goes on even if the categories never arrive.
        EXPECT_TRUE(tvapp::test::pumpUntil([&] { return !screen_->categories.empty(); })) << "the categories";
        // Alerts that open with the screen are closed. ALoggedInUserIsThePoster checks that none
        // shows for a signed-in user.
        dismissAlerts();
        return screen_;
    }
    static void dismissAlerts() {
        // The loop stops when an alert has no Cancel button, so it cannot spin forever on one it
        // cannot close.
        while (!Automation::visibleAlerts().empty())
            if (!Automation::tapAlertButton("Cancel")) break;
    }
    void fix(double lat, double lng) {
        ScriptedLocationSource::shared().feedLocation(CLLocation::create(lat, lng));
        // Feeding a fix does not take effect at once. The test waits until the location manager's
        // last location has exactly these coordinates.
        ASSERT_TRUE(tvapp::test::pumpUntil([&] {
            auto last = screen_->locMgr()->location();
            return last && last->coordinate().latitude == lat && last->coordinate().longitude == lng;
        })) << "the fix "
            << lat << "," << lng;
    }
    // The address lookup of the last fix has come back.
    void waitForLookup() {
        ASSERT_TRUE(tvapp::test::pumpUntil([&] {
            auto r = screen_->requestForKey("addr");
            // The wait ends when there is no address request or when it has finished. Pending work
            // is then run so that the lookup's result reaches the field.
            return !r || r->isFinished();
        })) << "the address lookup";
        tvapp::test::pumpPending();
    }
    std::shared_ptr<UIImagePickerController> choose(const std::string& button) {
        // retakePhoto opens the action sheet. The returned picker is null if the chosen button
        // opens nothing or opens something that is not a picker.
        screen_->retakePhoto(nullptr);
        EXPECT_TRUE(Automation::tapAlertButton(button)) << button;
        return std::dynamic_pointer_cast<UIImagePickerController>(screen_->presentedViewController());
    }
    // The picker closes once the report has saved what it handed over.
    void takePhoto() {
        auto picker = choose("Take photo");
        ASSERT_TRUE(picker);
        ASSERT_TRUE(ImagePickerDriver::takePhoto(*picker, editPhoto()));
        // The picker stays up until the screen has saved what it was given. Once it has closed,
        // videoPath and imagePath can be read.
        EXPECT_TRUE(tvapp::test::pumpUntil([&] { return !screen_->presentedViewController(); })) << "the picker closes";
    }
    void takeVideo() {
        auto picker = choose("Take video");
        ASSERT_TRUE(picker);
        ASSERT_TRUE(ImagePickerDriver::pickMovie(*picker, movieFixture_));
        EXPECT_TRUE(tvapp::test::pumpUntil([&] { return !screen_->presentedViewController(); })) << "the picker closes";
    }
    static std::vector<std::string> mediaFiles() {
        // These are the files in the report media folder under caches, where the screen saves
        // photos, thumbnails and movies.
        return platform::FileUtil::listDirectory(platform::Paths::cachesDirectory() + "/" + kReportMediaFolder);
    }
    void chooseCategory(const std::string& name) {
        screen_->selectReportType(nullptr);
        ASSERT_TRUE(Automation::tapText(name)) << name;
    }
    // These are the rows waiting in the "upload" queue. Send stores each report there.
    static std::vector<ReportRecordRef> waiting() { return ReportQueue::getReportRecordsByQueue("upload"); }

    UIViewControllerRef root_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<ReportEditViewController> screen_;
    std::shared_ptr<Listener> listener_;
    std::string movieFixture_;
};

TEST_F(ReportEditTest, SendStoresOneWaitingRow) {
    struct Case {
        const char* name;
        std::string text;
        const char* category;  // null: none chosen
        std::optional<std::pair<double, double>> position;
        bool photo, video;
        int rows, type;
        std::vector<int> fileTypes;
    };
    const std::vector<Case> cases = {
        {"empty text", "", "交通", std::make_pair(30.2750, 120.1290), true, false, 0, 0, {}},
        {"no category", "a report", nullptr, std::make_pair(30.2750, 120.1290), false, false, 1, 0, {}},
        {"category chosen", "a report", "交通", std::make_pair(30.2750, 120.1290), false, false, 1, 1, {}},
        {"no fix", "a report", nullptr, std::nullopt, false, false, 1, 0, {}},
        {"photo only", "a photo", nullptr, std::nullopt, true, false, 1, 0, {kReportFilePhoto}},
        {"video", "a video", nullptr, std::nullopt, false, true, 1, 0, {kReportFilePhoto, kReportFileVideo}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows stay in the queue across cases, so each case counts against the number before it.
        const size_t before = waiting().size();
        // A device that has never had a fix.
        ScriptedLocationSource::shared().reset();
        ScriptedLocationSource::shared().setServicesEnabled(true);
        open();
        if (c.position) fix(c.position->first, c.position->second);
        if (c.category) chooseCategory(c.category);
        if (c.photo) takePhoto();
        if (c.video) takeVideo();
        screen_->textView->setText(c.text);
        screen_->addrField->setText("Main street 1");
        screen_->send(nullptr);

        const auto rows = waiting();
        ASSERT_EQ(rows.size(), before + c.rows);
        if (c.rows == 0) {
            EXPECT_TRUE(screen_->view()->window()) << "the screen stays open";
            EXPECT_EQ(listener_->finished, 0);
            continue;
        }
        EXPECT_FALSE(root_->presentedViewController()) << "the screen closed";
        EXPECT_EQ(listener_->finished, 1);
        const ReportRecordRef& r = rows.back();
        EXPECT_EQ(r->content, c.text);
        EXPECT_EQ(r->addr, "Main street 1");
        EXPECT_EQ(r->type, c.type);
        // Without a signed-in user, the device's identifier is stored as the poster.
        EXPECT_EQ(r->userid, UIDevice::currentDevice()->uniqueIdentifier());
        EXPECT_DOUBLE_EQ(r->lat, c.position ? c.position->first : 0);
        EXPECT_DOUBLE_EQ(r->lng, c.position ? c.position->second : 0);
        ASSERT_EQ(r->files.size(), c.fileTypes.size());
        int64_t total = 0;
        for (size_t i = 0; i < r->files.size(); ++i) {
            EXPECT_EQ(r->files[i]->type, c.fileTypes[i]);
            ASSERT_TRUE(r->files[i]->filePath);
            // Each stored size is the file's size on disk, and the total is their sum.
            EXPECT_EQ(r->files[i]->size, static_cast<int64_t>(*platform::FileUtil::fileSize(*r->files[i]->filePath)));
            total += r->files[i]->size;
        }
        EXPECT_EQ(r->totalSize, total);
        if (c.video) {
            EXPECT_EQ(fs::path(*r->files[0]->filePath).extension(), ".jpg") << "the thumbnail";
            // The movie's duration is 12, the length of the fixture clip.
            EXPECT_EQ(r->files[1]->duration, 12);
        }
        EXPECT_TRUE(r->poster.has_value());
        // Pending media removals are allowed to finish first. Only then do the checks show that
        // the files of a stored report are kept rather than cleaned up.
        ReportMediaSave::settleForTesting();
        for (const auto& file : r->files) EXPECT_TRUE(fs::exists(*file->filePath)) << "the stored report's file stays";
    }
}

TEST_F(ReportEditTest, ALoggedInUserIsThePoster) {
    auto user = core::BUser::create();
    user->uid = "u-42";
    user->username = "viewer";
    // After this login, the poster is the user's uid, not the device identifier.
    ASSERT_TRUE(core::BUser::login(user));
    open();
    EXPECT_TRUE(Automation::visibleAlerts().empty()) << "no login prompt";
    screen_->textView->setText("signed");
    screen_->send(nullptr);
    const auto rows = waiting();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->userid, "u-42");
    // The test logs out, so later tests run signed out again.
    core::BUser::logout();
}

TEST_F(ReportEditTest, ASecondSendDuringTheDismissalStoresNothing) {
    open();
    screen_->textView->setText("once");
    auto sendItem = screen_->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(sendItem);
    screen_->send(nullptr);
    // The second send comes before the first dismissal is over. It adds no row and no second
    // finish call.
    screen_->send(nullptr);
    EXPECT_EQ(waiting().size(), 1u);
    EXPECT_EQ(listener_->finished, 1);
}

TEST_F(ReportEditTest, AReportTheStoreRefusesKeepsTheScreenOpen) {
    open();
    screen_->textView->setText("kept");
    // A store that cannot take the row: the queue table is gone.
    ASSERT_TRUE(raw().executeUpdate("ALTER TABLE queue RENAME TO queue_away"));
    screen_->send(nullptr);
    EXPECT_EQ(listener_->finished, 0);
    EXPECT_TRUE(root_->presentedViewController()) << "the screen stays open";
    EXPECT_FALSE(Automation::visibleAlerts().empty()) << "the user is told";
    dismissAlerts();
    (void)Automation::tapAlertButton("OK");
    ASSERT_TRUE(raw().executeUpdate("ALTER TABLE queue_away RENAME TO queue"));
    // The text is still there: sending again works.
    screen_->send(nullptr);
    EXPECT_EQ(waiting().size(), 1u);
    EXPECT_EQ(listener_->finished, 1);
}

// 取消 leaves nothing behind: the movie, its thumbnail, the photo that replaced it, and the
// picker's copy of the movie.
TEST_F(ReportEditTest, CancelStoresNothingAndLeavesNoMedia) {
    open();
    // A video and then a photo put files in both slots before the cancel.
    takeVideo();
    takePhoto();
    ASSERT_TRUE(screen_->videoPath() && screen_->imagePath());
    ASSERT_FALSE(mediaFiles().empty());
    screen_->textView->setText("not sent");
    screen_->cancel(nullptr);
    EXPECT_EQ(listener_->cancelled, 1);
    EXPECT_TRUE(waiting().empty());
    // The removal happens after the cancel, not during it, so the test waits until the media
    // folder is empty.
    EXPECT_TRUE(tvapp::test::pumpUntil([] { return mediaFiles().empty(); })) << mediaFiles().size() << " files left";
    EXPECT_TRUE(platform::FileUtil::fileExists(movieFixture_)) << "the person's own movie stays";
    for (const auto& name : platform::FileUtil::listDirectory(platform::Paths::temporaryDirectory()))
        EXPECT_NE(name.rfind("capture-", 0), 0u) << "the picker's copy " << name;
}

// A 10 MB photo and a video just under the 2 GiB limit add up past 32 bits: the sizes go
// whole through the record and the stored row (sparse files, so nothing is written).
TEST_F(ReportEditTest, SizesPastTwoGigabytesAddUpInSixtyFourBits) {
    open();
    takeVideo();
    ASSERT_TRUE(screen_->videoPath() && screen_->imagePath());
    // 10,000,000 + 2,140,000,000 = 2,150,000,000, which is more than 2,147,483,647, the largest
    // signed 32-bit value. A 32-bit total would overflow.
    const int64_t photoSize = 10 * 1000 * 1000, videoSize = 2140000000;
    // resize_file grows the files without writing data. The stored sizes must still match the new
    // lengths exactly.
    fs::resize_file(*screen_->imagePath(), photoSize);
    fs::resize_file(*screen_->videoPath(), videoSize);
    screen_->textView->setText("a long video");
    screen_->send(nullptr);
    const auto rows = waiting();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0]->files.size(), 2u);
    EXPECT_EQ(rows[0]->files[0]->size, photoSize);
    EXPECT_EQ(rows[0]->files[1]->size, videoSize);
    EXPECT_EQ(rows[0]->totalSize, photoSize + videoSize);
    auto stored = row(rows[0]->tabId);
    ASSERT_TRUE(stored);
    // The row read back from the store keeps the full 64-bit values, both for the total and for
    // the video's size.
    EXPECT_EQ(stored->data["totalSize"].longLongValue(), photoSize + videoSize);
    EXPECT_EQ(stored->data["files"][1]["size"].longLongValue(), videoSize);
}

// The slots, and the files of what each replaced: removed, as no report holds them.
TEST_F(ReportEditTest, MediaSlots) {
    open();
    // A video fills both slots: the movie and its thumbnail.
    takeVideo();
    ASSERT_TRUE(screen_->videoPath());
    ASSERT_TRUE(screen_->imagePath());
    const std::string firstVideo = *screen_->videoPath(), firstThumbnail = *screen_->imagePath();
    EXPECT_TRUE(screen_->imgView->image()) << "the thumbnail shows";

    // Another video replaces both.
    takeVideo();
    ASSERT_TRUE(screen_->videoPath() && screen_->imagePath());
    const std::string video = *screen_->videoPath(), thumbnail = *screen_->imagePath();
    EXPECT_NE(video, firstVideo);
    // The files being replaced are removed after the new ones are saved, so the test waits for
    // them.
    EXPECT_TRUE(tvapp::test::pumpUntil([&] { return !fs::exists(firstVideo) && !fs::exists(firstThumbnail); }))
        << "the first video and its thumbnail are removed";

    // A photo after it replaces the thumbnail and keeps the video.
    takePhoto();
    EXPECT_EQ(screen_->videoPath(), video);
    // The photo is saved in the same folder as the video it sits beside.
    EXPECT_EQ(fs::path(*screen_->imagePath()).parent_path(), fs::path(video).parent_path());
    const std::string photo = *screen_->imagePath();
    EXPECT_TRUE(tvapp::test::pumpUntil([&] { return !fs::exists(thumbnail); })) << "the thumbnail is removed";

    // A failed video save leaves the photo as it was.
    auto info = platform::Dictionary::make();
    info->set(UIImagePickerControllerMediaURL, platform::Value("file:///nowhere/clip.mp4"));
    // The movie URL points at no file, so the save fails. The video slot is cleared and the
    // previous video is removed, while the photo slot keeps its photo.
    EXPECT_FALSE(screen_->saveVideoFromMediaInfo(platform::Value(info)));
    EXPECT_FALSE(screen_->videoPath());
    EXPECT_EQ(screen_->imagePath(), photo);
    EXPECT_TRUE(tvapp::test::pumpUntil([&] { return !fs::exists(video); })) << "the video is removed";
    EXPECT_TRUE(fs::exists(photo));

    // A failed photo save (a file where the media folder must be) clears the slot and the preview.
    const fs::path folder = fs::path(photo).parent_path();
    // The media folder is moved aside and a plain file takes its name, so the photo cannot be
    // written. The folder is put back at the end for the tearDown and later tests.
    fs::rename(folder, folder.string() + ".away");
    std::ofstream(folder.string()) << "not a folder";
    takePhoto();
    EXPECT_FALSE(screen_->imagePath());
    EXPECT_FALSE(screen_->imgView->image());
    fs::remove(folder);
    fs::rename(folder.string() + ".away", folder);
}

// A photo as a camera takes it, past the 4096 x 4096 pages decode in full: saved whole as the
// report's JPEG, and shown reduced in the preview and in the upload list's row.
TEST_F(ReportEditTest, ACameraSizedPhotoIsSavedWholeAndShownReduced) {
    open();
    ASSERT_TRUE(
        screen_->savePhotoFromMediaInfo(photoMediaInfo(filledPhoto({5472, 3648}), "file:///photos/camera.jpg")));
    ASSERT_TRUE(screen_->imagePath());
    // The photo is read back with the library's pixel limit, so it decodes at full size. The saved
    // JPEG must keep all 5472 x 3648 pixels.
    auto saved = UIImage::uprightImageWithContentsOfFile(*screen_->imagePath(), UIImage::kMaximumLibraryPixels);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size(), CGSizeMake(5472, 3648));
    // The full-size decode is released before the preview is checked.
    saved.reset();
    auto preview = screen_->imgView->image();
    ASSERT_TRUE(preview) << "the preview shows the photo";
    // The preview must be narrower than a quarter of the original, which is 1368 pixels.
    EXPECT_LT(preview->CGImage()->width(), 5472 / 4) << "reduced";

    auto record = ReportRecord::create();
    record->setPic(screen_->imagePath());
    auto cell = ReportUploadViewCell::loadFromNib();
    cell->setRecord(record);
    EXPECT_TRUE(cell->imgView->image()) << "the upload list's row shows the photo";
}

// The form's preview and the upload list's row decode the photo for the pixels they cover at the
// screen's scale. A 1024-pixel photo reduces to 512, 256 or 128 a side.
TEST_F(ReportEditTest, PreviewsAreDecodedForTheScreensScale) {
    open();
    ASSERT_TRUE(screen_->savePhotoFromMediaInfo(
        photoMediaInfo(filledPhoto({1024, 1024}, 0.8, 0.5, 0.2), "file:///photos/square.jpg")));
    const auto saved = screen_->imagePath();
    ASSERT_TRUE(saved);
    auto record = ReportRecord::create();
    record->setPic(saved);
    auto cell = ReportUploadViewCell::loadFromNib();
    for (const double scale : {2.0, 3.0}) {
        SCOPED_TRACE(scale);
        const tvapp::test::ScopedScreenScale screen(scale);
        // The path and the record are set again under each scale, so both views decode anew for
        // that scale.
        screen_->setImagePath(saved);
        cell->setRecord(record);
        const struct {
            const char* name;
            std::shared_ptr<UIImageView> view;
        } shown[] = {{"the form's preview", screen_->imgView}, {"the upload row's picture", cell->imgView}};
        for (const auto& s : shown) {
            SCOPED_TRACE(s.name);
            ASSERT_TRUE(s.view->image());
            // The pixels a view covers are its longer side times the scale. The decoded width must
            // be at least that and less than twice that. For example, if the view covers 200
            // pixels, 256 passes and 512 fails.
            const double covered = std::max(s.view->bounds().size.width, s.view->bounds().size.height) * scale;
            EXPECT_GE(s.view->image()->CGImage()->width(), covered);
            EXPECT_LT(s.view->image()->CGImage()->width(), 2 * covered) << "reduced";
        }
    }
}

TEST_F(ReportEditTest, TheFirstFixShowsTheMapAndThePin) {
    open();
    // The map stays hidden until the first fix arrives.
    EXPECT_TRUE(screen_->mapView->isHidden());
    EXPECT_EQ(screen_->locMgr()->distanceFilter(), 10.0);
    fix(30.2750, 120.1290);
    EXPECT_FALSE(screen_->mapView->isHidden());
    ASSERT_TRUE(screen_->locAnno());
    EXPECT_EQ(screen_->locAnno()->title(), "Current Location");
    // getZoomLevel reads one level higher than the level it was set at, as MapZoomLevelTest shows.
    // So 13 here is the screen's level 12.
    EXPECT_EQ(zoomlevel::getZoomLevel(*screen_->mapView), 13);
    // The zoom scale right after the first fix becomes the floor for later zooming out.
    EXPECT_EQ(screen_->minMapZoomScale(), zoomlevel::zoomScale(*screen_->mapView));
    auto pin = std::dynamic_pointer_cast<MKPinAnnotationView>(screen_->mapView->viewForAnnotation(screen_->locAnno()));
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->pinColor(), MKPinAnnotationColorRed);
    EXPECT_TRUE(pin->animatesDrop());
    EXPECT_TRUE(pin->canShowCallout());

    // A later fix moves neither the pin nor the zoom floor.
    const double floor = screen_->minMapZoomScale();
    AnimationLog::clearForTesting();
    fix(30.2850, 120.1390);
    // The pin stays at the first fix's latitude.
    EXPECT_DOUBLE_EQ(screen_->locAnno()->latitude, 30.2750);
    EXPECT_EQ(screen_->minMapZoomScale(), floor);

    // Zooming out past the first fix's zoom re-centres at level 12 where the map is, animated.
    screen_->mapView->setRegion({{31.0, 121.0}, {20, 20}}, false);
    ASSERT_FALSE(AnimationLog::all().empty());
    EXPECT_EQ(AnimationLog::all().back().context, kMKMapViewRegionAnimation);
    EXPECT_EQ(zoomlevel::getZoomLevel(*screen_->mapView), 13);
    EXPECT_DOUBLE_EQ(screen_->mapView->centerCoordinate().latitude, 31.0);
    EXPECT_GE(zoomlevel::zoomScale(*screen_->mapView), floor * 0.999);
    // Zooming in is left alone.
    screen_->mapView->setRegion({{31.0, 121.0}, {0.001, 0.001}}, false);
    EXPECT_GT(zoomlevel::getZoomLevel(*screen_->mapView), 13);
}

TEST_F(ReportEditTest, TheLookedUpAddressNeverReplacesTypedText) {
    struct Case {
        const char* name;
        std::string typed;
        double lat, lng;
        std::string expected;
    };
    for (const Case& c : std::vector<Case>{
             {"empty field takes the address", "", 30.2750, 120.1290, "中国浙江省杭州市西湖区文三路"},
             {"typed text stays", "My own words", 30.2750, 120.1290, "My own words"},
             {"no place found changes nothing", "", 0, 0, ""},
         }) {
        SCOPED_TRACE(c.name);
        // A device that has never had a fix: only this case's fix is looked up.
        ScriptedLocationSource::shared().reset();
        ScriptedLocationSource::shared().setServicesEnabled(true);
        open();
        screen_->addrField->setText(c.typed);
        fix(c.lat, c.lng);
        waitForLookup();
        EXPECT_EQ(screen_->addrField->text(), c.expected);
        // addr() is set only when the looked-up address was put into the field.
        EXPECT_EQ(screen_->addr().value_or(""), c.typed.empty() ? c.expected : "");
    }
}

TEST_F(ReportEditTest, ThePlacemarkTextNamesOnlyANearbyPin) {
    open();
    fix(30.2750, 120.1290);
    waitForLookup();
    struct Case {
        const char* name;
        double lat, lng;
        bool subtitled;
    };
    for (const Case& c :
         std::vector<Case>{{"far away", 30.3, 120.2, false}, {"within 1000 m", 30.2790, 120.1290, true}}) {
        SCOPED_TRACE(c.name);
        auto place = std::make_shared<CLPlacemark>();
        place->locality = "杭州市";
        place->thoroughfare = "文三路";
        place->location = CLLocation::create(c.lat, c.lng);
        screen_->setAddrWithPlacemark(place);
        // The address joins the locality and the street with two spaces, whether or not the place
        // is near. Only the pin's subtitle depends on the distance.
        EXPECT_EQ(screen_->addr(), "杭州市  文三路");
        EXPECT_EQ(screen_->locAnno()->subtitle(), c.subtitled ? "杭州市  文三路" : "");
    }
    // The dormant lookup finds nothing here and changes nothing.
    screen_->reverseGeoderWithLocation(CLLocation::create(30.2750, 120.1290));
    ASSERT_TRUE(screen_->geocoder());
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !screen_->geocoder()->isGeocoding(); }));
    EXPECT_EQ(screen_->addr(), "杭州市  文三路");
}

TEST_F(ReportEditTest, EachChoiceOpensItsPicker) {
    struct Case {
        const char* button;
        UIImagePickerControllerSourceType source;
        std::vector<std::string> types;
        double maxDuration;  // 0: not set by the screen
    };
    open();
    for (const Case& c : std::vector<Case>{
             {"Take photo", UIImagePickerControllerSourceTypeCamera, {kUTTypeImage}, 0},
             {"Take video", UIImagePickerControllerSourceTypeCamera, {kUTTypeMovie}, 180},
             {"Select from lib", UIImagePickerControllerSourceTypePhotoLibrary, {kUTTypeMovie, kUTTypeImage}, 180},
         }) {
        SCOPED_TRACE(c.button);
        auto picker = choose(c.button);
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->sourceType(), c.source);
        EXPECT_EQ(picker->mediaTypes(), c.types);
        EXPECT_EQ(picker->navigationBar()->barStyle(), UIBarStyleBlack);
        EXPECT_EQ(picker->delegate(), screen_);
        if (c.maxDuration > 0) {
            EXPECT_EQ(picker->videoMaximumDuration(), c.maxDuration);
            EXPECT_EQ(picker->videoMaximumFileSize(), kReportMaxFileSize) << "the report's own limit";
        }
        if (c.source == UIImagePickerControllerSourceTypeCamera) {
            EXPECT_TRUE(picker->showsCameraControls());
        }
        if (c.types == std::vector<std::string>{kUTTypeMovie}) {
            EXPECT_EQ(picker->videoQuality(), UIImagePickerControllerQualityTypeMedium);
        }
        // Cancelling in the picker closes it, so the next choice opens on a screen with nothing
        // presented.
        ImagePickerDriver::cancel(*picker);
        EXPECT_FALSE(screen_->presentedViewController());
    }
    // "Cancel" opens nothing.
    screen_->retakePhoto(nullptr);
    ASSERT_TRUE(Automation::tapAlertButton("Cancel"));
    EXPECT_FALSE(screen_->presentedViewController());
}

TEST_F(ReportEditTest, TheAddressFieldScrollsIntoViewAndBack) {
    open();
    ASSERT_TRUE(screen_->addrField->becomeFirstResponder());
    // While the address field is editing, the scroll view is offset so the field sits 50 points
    // below the top. It returns to 0 when editing ends.
    EXPECT_EQ(screen_->scrollView->contentOffset().y, screen_->addrField->frame().origin.y - 50);
    ASSERT_TRUE(screen_->addrField->resignFirstResponder());
    EXPECT_EQ(screen_->scrollView->contentOffset().y, 0);

    // A map move puts the keyboard and the category menu away.
    screen_->selectReportType(nullptr);
    ASSERT_TRUE(screen_->dropMenu()->isShow());
    ASSERT_TRUE(screen_->textView->becomeFirstResponder());
    // A map move closes the open category menu and ends the text view's editing.
    screen_->mapView->setRegion({{30, 120}, {1, 1}}, false);
    EXPECT_FALSE(screen_->dropMenu()->isShow());
    EXPECT_FALSE(screen_->textView->isFirstResponder());
}

TEST_F(ReportEditTest, ChoosingACategoryTitlesTheButton) {
    open();
    // The arrow at the button's right side, 10 points in, at scale 2.
    auto arrow = screen_->typeBtn->imageForState(UIControlStateNormal);
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->scale(), 2);
    // The left image inset is the button's width minus the arrow's width minus 10, so the arrow
    // ends 10 points from the button's right edge.
    EXPECT_EQ(screen_->typeBtn->imageEdgeInsets().left,
              screen_->typeBtn->frame().size.width - arrow->size().width - 10);
    chooseCategory("交通");
    EXPECT_EQ(screen_->typeBtn->titleForState(UIControlStateNormal), "Category: 交通");
    ASSERT_TRUE(screen_->dropMenu());
    ASSERT_TRUE(screen_->dropMenu()->filterItem());
    // The chosen category's value is "1", the same type that SendStoresOneWaitingRow expects for
    // "交通".
    EXPECT_EQ(screen_->dropMenu()->filterItem()->value(), "1");
    EXPECT_FALSE(screen_->dropMenu()->isShow());
}

}  // namespace
}  // namespace app::report::test

namespace app::report::test {
namespace {

TEST(ReportEditCellTest, TextAndSquareImageInsetByFive) {
    struct Case {
        double width, height;
    };
    auto cell = ReportEditCell::create("edit");
    for (const Case& c : std::vector<Case>{{320, 44}, {320, 100}, {200, 60}}) {
        cell->setFrame(CGRectMake(0, 0, c.width, c.height));
        // The square image's side is the cell height minus 10. For 320 x 44 the side is 34, the
        // text is 320 - 10 - 34 = 276 wide at (5, 5), and the image ends at 315, 5 points from the
        // right edge.
        const double side = c.height - 10;
        const CGRect text = cell->textView->frame();
        const CGRect image = cell->imgView->frame();
        EXPECT_EQ(text.origin.x, 5) << c.width << "x" << c.height;
        EXPECT_EQ(text.origin.y, 5);
        EXPECT_EQ(text.size.height, side);
        EXPECT_EQ(text.size.width, c.width - 10 - side);
        EXPECT_EQ(image.size.width, side);
        EXPECT_EQ(image.size.height, side);
        EXPECT_EQ(image.origin.x + image.size.width, c.width - 5);
    }
}

}  // namespace
}  // namespace app::report::test
